#include "LumivaleApp/Settings/GeneralSettings.h"

#include "LumivaleApp/Settings/SettingsForm.h"
#include "LumivaleApp/Update/AppUpdater.h"
#include "LumivaleApp/Views/CommandBox.h"
#include "LumivaleApp/Views/RoundedFillBox.h"
#include "LumivaleAppKit/LaunchAtLogin/LaunchAtLogin.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace lumivale::app {

namespace {

// The URL-scheme reference: its lines in the monospaced callout font, 4 pixels apart, selectable as
// one text.
QLabel* schemeReference(const QString& text, QWidget* parent) {
    QString html = QStringLiteral("<div style=\"white-space: pre; line-height: 4px; -qt-line-height-type: "
                                  "line-distance;\">");
    html += text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    html += QStringLiteral("</div>");
    auto* label = new QLabel(html, parent);
    label->setTextFormat(Qt::RichText);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(label->font().pointSizeF() * calloutScale);
    label->setFont(font);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return label;
}

// The hot key on a faint rounded badge. The text is in the palette's own colour on the fill, which
// follows the palette around it: no style sheet, whose colours would stay those of the palette the
// badge was first polished with.
QWidget* keyBadge(const QString& keys, QWidget* parent) {
    auto* badge = new RoundedFillBox([](const QPalette&) { return QColor(127, 127, 127); }, 0.18, 5, parent);
    auto* row = new QHBoxLayout(badge);
    row->setContentsMargins(8, 2, 8, 2);
    auto* label = new QLabel(keys, badge);
    scaleFont(label, 1.0, QFont::DemiBold);
    row->addWidget(label);
    return badge;
}

} // namespace

CommandLineSection::CommandLineSection(CommandLineModel model, timers::MainExecutor& main, ChildRunner* children,
                                       QWidget* parent)
    : QWidget(parent), model_(std::move(model)), main_(main), children_(children) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    row->addWidget(new QLabel(l10n(model_.text(), "cli.command"), this));
    row->addStretch(1);
    state_ = new QLabel(this);
    scaleFont(state_, calloutScale);
    row->addWidget(state_);
    button_ = new QPushButton(this);
    row->addWidget(button_);
    layout->addLayout(row);
    connect(button_, &QPushButton::clicked, this, [this] {
        model_.install();
        redraw();
    });

    hint_ = new QWidget(this);
    auto* hintLayout = new QVBoxLayout(hint_);
    hintLayout->setContentsMargins(0, 0, 0, 0);
    hintLayout->setSpacing(6);
    hintLayout->addWidget(captionLabel(l10n(model_.text(), "cli.notOnPath"), NamedColor::primary, hint_));
    layout->addWidget(hint_);
    error_ = captionLabel({}, NamedColor::red, this);
    layout->addWidget(error_);
    redraw();
}

CommandLineSection::~CommandLineSection() { ++*generation_; }

void CommandLineSection::redraw() {
    const auto look = model_.currentLook();
    state_->setText(l10n(model_.text(), look.textKey));
    setTextColor(state_, look.color);
    button_->setVisible(look.buttonKey.has_value());
    if (look.buttonKey) button_->setText(l10n(model_.text(), *look.buttonKey));

    const auto hint = model_.pathHint();
    if (hint && (!box_ || box_->command() != QString::fromStdString(*hint))) {
        delete box_;
        box_ = new CommandBox(QString::fromStdString(*hint),
                              {l10n(model_.text(), "common.copy"), l10n(model_.text(), "common.copied"),
                               l10n(model_.text(), "common.copyCommand")},
                              main_, hint_);
        hint_->layout()->addWidget(box_);
    }
    hint_->setVisible(hint.has_value());
    const auto error = model_.errorLine();
    error_->setText(error ? QString::fromStdString(*error) : QString());
    error_->setVisible(error.has_value());
}

void CommandLineSection::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    model_.refreshState();
    redraw();
    if (!children_) return;
    // The login shell runs as a child (up to 5 s) watched on the main loop; its answer is dropped
    // when the section has gone or come on screen again meanwhile.
    const int generation = ++*generation_;
    std::weak_ptr<int> current = generation_;
    QPointer<CommandLineSection> self = this;
    CLILink::loginShellPath(*children_, model_.shell(), [generation, current, self](std::optional<std::string> path) {
        const auto alive = current.lock();
        if (!alive || *alive != generation || !self) return;
        self->model_.setShellPath(std::move(path));
        self->redraw();
    });
}

GeneralSettings::GeneralSettings(GeneralSettingsModel model, CommandLineModel commandLine, timers::MainExecutor& main,
                                 ChildRunner* children, QWidget* parent)
    : QWidget(parent), model_(std::move(model)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* page = new SettingsPage(this);
    layout->addWidget(page);

    auto* first = page->addSection({}, l10n(model_.text(), "settings.notifications.footer"));
    launchAtLogin_ = new QCheckBox(l10n(model_.text(), "settings.launchAtLogin"), first);
    first->rows()->addWidget(launchAtLogin_);
    connect(launchAtLogin_, &QCheckBox::toggled, this, [this](bool on) {
        if (on == model_.launchAtLogin()) return;
        model_.setLaunchAtLogin(on);
        redraw();
    });
    approval_ = new QWidget(first);
    auto* approvalRow = new QHBoxLayout(approval_);
    approvalRow->setContentsMargins(0, 0, 0, 0);
    approvalRow->addWidget(
        captionLabel(l10n(model_.text(), "settings.launchAtLogin.approval"), NamedColor::secondary, approval_), 1);
    approvalRow->addWidget(new QPushButton(l10n(model_.text(), "settings.launchAtLogin.open"), approval_));
    first->rows()->addWidget(approval_);
    launchError_ = captionLabel({}, NamedColor::red, first);
    first->rows()->addWidget(launchError_);
    menuBarTime_ = new QCheckBox(l10n(model_.text(), "settings.menuBarTime"), first);
    first->rows()->addWidget(menuBarTime_);
    connect(menuBarTime_, &QCheckBox::toggled, this, [this](bool on) {
        model_.setShowMenuBarTime(on);
        redraw();
    });
    notifications_ = new QCheckBox(l10n(model_.text(), "settings.notifications"), first);
    first->rows()->addWidget(notifications_);
    connect(notifications_, &QCheckBox::toggled, this, [this](bool on) { model_.setNotifyOnEnd(on); });

    updateRow_ = new QWidget(first);
    auto* updateLayout = new QHBoxLayout(updateRow_);
    updateLayout->setContentsMargins(0, 0, 0, 0);
    if (model_.updateRowShown()) {
        AppUpdater* updater = model_.updater();
        autoUpdate_ = new QCheckBox(l10n(model_.text(), "settings.autoUpdate"), updateRow_);
        updateLayout->addWidget(autoUpdate_);
        updateLayout->addStretch(1);
        auto* check = new QPushButton(l10n(model_.text(), "menu.checkForUpdates"), updateRow_);
        updateLayout->addWidget(check);
        connect(autoUpdate_, &QCheckBox::toggled, this, [updater](bool on) { updater->setAutomaticallyChecks(on); });
        connect(check, &QPushButton::clicked, this, [this, updater] {
            window()->raise();
            window()->activateWindow();
            updater->checkForUpdates();
        });
        updater->onChange([this] { redraw(); });
    }
    first->rows()->addWidget(updateRow_);

    auto* hotKey = page->addSection(l10n(model_.text(), "settings.hotkey"));
    auto* hotKeyRow = new QHBoxLayout;
    hotKeyRow->addWidget(new QLabel(l10n(model_.text(), "settings.hotkey.toggle"), hotKey));
    hotKeyRow->addStretch(1);
    hotKeyRow->addWidget(keyBadge(QString::fromStdString(model_.hotKeyText()), hotKey));
    hotKey->rows()->addLayout(hotKeyRow);

    auto* links =
        page->addSection(l10n(model_.text(), "settings.urlScheme"), l10n(model_.text(), "settings.urlScheme.footer"));
    auto* scheme = schemeReference(QString::fromUtf8(GeneralSettingsModel::urlSchemeText.data(),
                                                     qsizetype(GeneralSettingsModel::urlSchemeText.size())),
                                   links);
    links->rows()->addWidget(scheme);

    auto* cli = page->addSection(l10n(model_.text(), "cli.title"), l10n(model_.text(), "cli.footer"));
    commandLine_ = new CommandLineSection(std::move(commandLine), main, children, cli);
    cli->rows()->addWidget(commandLine_);

    observation_ = observeFields(model_.controller(), {ControllerState::Field::settings}, [this] { redraw(); });
    redraw();
}

void GeneralSettings::redraw() {
    const QSignalBlocker a(launchAtLogin_), b(menuBarTime_), c(notifications_);
    launchAtLogin_->setChecked(model_.launchAtLogin());
    approval_->setVisible(model_.approvalHintShown());
    const auto error = model_.launchErrorLine();
    launchError_->setText(error ? QString::fromStdString(*error) : QString());
    launchError_->setVisible(error.has_value());
    menuBarTime_->setChecked(model_.showMenuBarTime());
    notifications_->setChecked(model_.notifyOnEnd());
    updateRow_->setVisible(model_.updateRowShown());
    if (autoUpdate_) {
        const QSignalBlocker d(autoUpdate_);
        autoUpdate_->setChecked(model_.updater()->automaticallyChecks());
    }
}

} // namespace lumivale::app
