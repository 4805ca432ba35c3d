#include "LumivaleApp/Settings/AutoModeSettings.h"

#include "LumivaleApp/Settings/SettingsForm.h"
#include "LumivaleApp/Views/NamedColors.h"
#include "LumivaleApp/Views/PaletteFollower.h"
#include "LumivaleApp/Views/ProminentButton.h"
#include "LumivaleApp/Views/SelectionColors.h"
#include "LumivaleApp/Views/SymbolImage.h"
#include "LumivaleApp/Views/TabOrder.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

namespace lumivale::app {

namespace {

// The rows go when the event loop next runs (a button of theirs may be what called for the redraw);
// until then they are hidden, or they would be drawn where they last stood, over the new rows.
void clear(QLayout* layout) {
    while (auto* item = layout->takeAt(0)) {
        if (auto* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        if (auto* inner = item->layout()) clear(inner);
        delete item;
    }
}

template <class T> QComboBox* picker(const std::vector<PickerOption<T>>& options, QWidget* parent) {
    auto* box = new QComboBox(parent);
    fillPicker(box, options);
    return box;
}

} // namespace

AutoModeSettings::AutoModeSettings(ControllerEdits& controller, const Localizer& text, std::function<Date()> clock,
                                   QWidget* parent)
    : QWidget(parent), model_(controller), agents_(controller, text), text_(text), clock_(std::move(clock)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* page = new SettingsPage(this);
    layout->addWidget(page);

    auto* processes = page->addSection(l10n(text_, "settings.auto.processes"), l10n(text_, "settings.auto.footer"));
    list_ = new QListWidget(processes);
    list_->setMinimumHeight(150);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    list_->installEventFilter(this);
    processes->rows()->addWidget(list_);
    connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
        const auto& names = model_.names();
        model_.selection =
            row >= 0 && std::size_t(row) < names.size() ? std::optional(names[std::size_t(row)]) : std::nullopt;
        remove_->setEnabled(model_.selection.has_value());
        markSelectedRow();
    });
    new PaletteFollower(list_, [this] { markSelectedRow(); });
    connect(list_, &QListWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        auto* item = list_->itemAt(at);
        if (!item) return;
        const auto name = item->data(Qt::UserRole).toString().toStdString();
        QMenu menu;
        menu.addAction(l10n(text_, "settings.auto.remove"), this, [this, name] {
            model_.remove(name);
            redrawList();
        });
        menu.exec(list_->viewport()->mapToGlobal(at));
    });

    auto* controls = new QHBoxLayout;
    name_ = new QLineEdit(processes);
    name_->setPlaceholderText(l10n(text_, "settings.auto.placeholder"));
    makePlaceholderReadable(name_);
    controls->addWidget(name_, 1);
    add_ = new QPushButton(l10n(text_, "settings.auto.add"), processes);
    remove_ = new QPushButton(l10n(text_, "settings.auto.remove"), processes);
    auto* reset = new QPushButton(l10n(text_, "settings.auto.reset"), processes);
    controls->addWidget(add_);
    controls->addWidget(remove_);
    controls->addWidget(reset);
    processes->rows()->addLayout(controls);
    const auto add = [this] {
        model_.newName = name_->text().toStdString();
        model_.add();
        name_->setText(QString::fromStdString(model_.newName));
        redrawList();
    };
    connect(name_, &QLineEdit::textChanged, this, [this](const QString& typed) {
        model_.newName = typed.toStdString();
        add_->setEnabled(model_.canAdd());
    });
    connect(name_, &QLineEdit::returnPressed, this, add);
    connect(add_, &QPushButton::clicked, this, add);
    connect(remove_, &QPushButton::clicked, this, [this] {
        if (!model_.selection) return;
        model_.remove(*model_.selection);
        redrawList();
    });
    connect(reset, &QPushButton::clicked, this, [this] {
        model_.reset();
        redrawList();
    });

    auto* graceSection = page->addSection({}, l10n(text_, "settings.auto.grace.footer"));
    grace_ = picker(AutoModeSettingsModel::graceOptions(text_), graceSection);
    graceSection->rows()->addLayout(labelledRow(l10n(text_, "settings.auto.grace"), grace_));
    connect(grace_, &QComboBox::activated, this, [this](int index) {
        model_.setGracePeriod(AutoModeSettingsModel::graceOptions(text_).at(std::size_t(index)).value);
    });

    auto* agentSection = page->addSection(l10n(text_, "settings.agents.header"), l10n(text_, "settings.agents.footer"));
    agentRows_ = new QVBoxLayout;
    agentRows_->setSpacing(10);
    agentSection->rows()->addLayout(agentRows_);
    agentError_ = captionLabel({}, NamedColor::red, agentSection);
    agentError_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    agentSection->rows()->addWidget(agentError_);
    stale_ = picker(AgentIntegrationsSectionModel::staleOptions(text_), agentSection);
    agentSection->rows()->addLayout(labelledRow(l10n(text_, "settings.agents.stale"), stale_));
    agentSection->rows()->addWidget(
        captionLabel(l10n(text_, "settings.agents.stale.footer"), NamedColor::secondary, agentSection));
    connect(stale_, &QComboBox::activated, this, [this](int index) {
        agents_.setStaleTimeout(AgentIntegrationsSectionModel::staleOptions(text_).at(std::size_t(index)).value);
    });

    auto* sessions = page->addSection(l10n(text_, "settings.agents.sessions"));
    sessionRows_ = new QVBoxLayout;
    sessions->rows()->addLayout(sessionRows_);

    // Only the "… ago" texts move by themselves, and only while the tab is on screen.
    relativeTimes_ = new QTimer(this);
    relativeTimes_->setInterval(30'000);
    connect(relativeTimes_, &QTimer::timeout, this, [this] { redrawSessions(); });

    using Field = ControllerState::Field;
    observation_ = observeFields(controller,
                                 {Field::settings, Field::snapshot, Field::integrationStates, Field::integrationError,
                                  Field::hookSeenAgents, Field::agentBook},
                                 [this] { redraw(); });
    redraw();
}

void AutoModeSettings::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The badges and agent rows show the agents' configuration files as they are now.
    model_.controller().refreshIntegrations();
    redraw();
    relativeTimes_->start();
}

void AutoModeSettings::hideEvent(QHideEvent* event) {
    relativeTimes_->stop();
    QWidget::hideEvent(event);
}

bool AutoModeSettings::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Delete) || key->key() == Qt::Key_Backspace) {
            std::vector<std::size_t> positions;
            for (const auto& index : list_->selectionModel()->selectedRows())
                positions.push_back(std::size_t(index.row()));
            const auto selection = model_.selection;
            model_.removeAt(positions);
            redrawList();
            model_.selection = selection; // deleting rows leaves the selection as it was
            remove_->setEnabled(model_.selection.has_value());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void AutoModeSettings::redraw() {
    redrawList();
    const auto grace = selectedOption(AutoModeSettingsModel::graceOptions(text_), model_.gracePeriod());
    grace_->setCurrentIndex(grace ? int(*grace) : -1);
    const auto stale = selectedOption(AgentIntegrationsSectionModel::staleOptions(text_), agents_.staleTimeout());
    stale_->setCurrentIndex(stale ? int(*stale) : -1);
    redrawAgents();
    redrawSessions();
}

void AutoModeSettings::redrawList() {
    const QSignalBlocker blocker(list_);
    list_->clear();
    const QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    int selectedRow = -1;
    for (const auto& name : model_.names()) {
        auto* item = new QListWidgetItem(list_);
        item->setData(Qt::UserRole, QString::fromStdString(name));
        auto* row = new QWidget;
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(6, 2, 6, 2);
        auto* label = new QLabel(QString::fromStdString(name), row); // the name itself, never a text key
        label->setFont(mono);
        layout->addWidget(label);
        layout->addStretch(1);
        switch (model_.badge(name)) {
        case AutoModeSettingsModel::Badge::viaHooks:
            layout->addWidget(symbolLabel("link", l10n(text_, "settings.auto.viaHooks"), NamedColor::secondary, row));
            break;
        case AutoModeSettingsModel::Badge::running:
            layout->addWidget(symbolLabel("circle.fill", l10n(text_, "settings.auto.running"), NamedColor::green, row));
            break;
        case AutoModeSettingsModel::Badge::none:
            break;
        }
        item->setSizeHint(row->sizeHint());
        list_->setItemWidget(item, row);
        if (selectedRow < 0 && model_.selection == name) selectedRow = list_->count() - 1;
    }
    list_->setCurrentRow(selectedRow);
    markSelectedRow();
    remove_->setEnabled(model_.selection.has_value());
    add_->setEnabled(model_.canAdd());
}

void AutoModeSettings::markSelectedRow() {
    // The list's palette is the desktop's (its parent's) with a selection that reads; the selected
    // row's widgets take the colours of the fill, the others the list's again.
    if (const QPalette readable = withReadableSelection(list_->parentWidget()->palette()); list_->palette() != readable)
        list_->setPalette(readable);
    for (int row = 0; row < list_->count(); ++row)
        if (QWidget* widget = list_->itemWidget(list_->item(row)))
            widget->setPalette(row == list_->currentRow() ? selectedRowPalette(list_->palette()) : QPalette());
}

void AutoModeSettings::redrawAgents() {
    clear(agentRows_);
    for (const auto& agent : agents_.agentRows()) {
        auto* row = new QHBoxLayout;
        auto* text = new QVBoxLayout;
        text->setSpacing(2);
        text->addWidget(new QLabel(QString::fromStdString(agent.name)));
        text->addWidget(symbolLabel(agent.symbol, QString::fromStdString(agent.statusText), agent.color));
        if (agent.showsTrustNote) text->addWidget(captionLabel(l10n(text_, "settings.agents.trust.codex")));
        row->addLayout(text, 1);
        for (const auto& button : agent.buttons) {
            auto* push = new QPushButton(l10n(text_, button.textKey));
            if (button.prominent) {
                push->setDefault(true);
                makeProminent(push);
            }
            const auto which = agent.agent;
            const auto action = button.action;
            connect(push, &QPushButton::clicked, this, [this, which, action] { agents_.perform(which, action); });
            row->addWidget(push, 0, Qt::AlignVCenter);
        }
        agentRows_->addLayout(row);
    }
    orderTabsByLayout(this); // the new buttons where their rows are
    const auto error = agents_.errorLine();
    agentError_->setText(error ? QString::fromStdString(*error) : QString());
    agentError_->setVisible(error.has_value());
}

void AutoModeSettings::redrawSessions() {
    clear(sessionRows_);
    const Date now = clock_();
    const auto rows = agents_.sessionRows(now);
    if (rows.empty()) {
        auto* none = new QLabel(l10n(text_, "settings.agents.sessions.none"));
        setTextColor(none, NamedColor::secondary);
        sessionRows_->addWidget(none);
        return;
    }
    for (const auto& session : rows) {
        auto* row = new QHBoxLayout;
        auto* dot = new SymbolImage;
        dot->set(session.working ? "circle.fill" : "circle",
                 session.working ? NamedColor::green : NamedColor::secondary, 10);
        row->addWidget(dot, 0, Qt::AlignVCenter);
        row->addWidget(new QLabel(QString::fromStdString(session.title)));
        row->addStretch(1);
        auto* state = new QLabel(QString::fromStdString(session.stateText));
        setTextColor(state, NamedColor::secondary);
        row->addWidget(state);
        auto* ago = captionLabel(
            QString::fromStdString(AgentIntegrationsSectionModel::relativeTime(session.lastEvent, now, text_)));
        ago->setWordWrap(false);
        row->addWidget(ago);
        sessionRows_->addLayout(row);
    }
}

} // namespace lumivale::app
