/*
 * Shows the onboarding as a stack of two pages and keeps the welcome page in line with the helper.
 * Controller and setup changes schedule refresh, which reads new facts, lets OnboardingWelcome
 * decide and redraws what differs. A successful setup, or the footer button when it says next,
 * makes setStep build and show the ready page. The footer button when it says later, and the ready
 * page's button, call the environment's onDone instead.
 */
#include "LumivaleApp/Onboarding/OnboardingView.h"
#include "LumivaleApp/Views/Contrast.h"
#include "LumivaleApp/Views/RoundedFillBox.h"
#include "LumivaleApp/Views/TextStyle.h"

#include "LumivaleApp/HelperSetup/HelperSetupViews.h"
#include "LumivaleApp/HelperSetup/SetupFacts.h"
#include "LumivaleApp/Views/NamedColors.h"
#include "LumivaleApp/Views/SymbolIcons.h"
#include "LumivaleApp/Views/SymbolImage.h"
#include "LumivaleApp/Views/SymbolLabel.h"
#include "LumivaleApp/Views/TabOrder.h"
#include "LumivaleAppKit/HotKey/GlobalHotKey.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace lumivale::app {

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

QLabel* label(const QString& text, QWidget* parent, double scale = 1.0, bool bold = false, bool muted = false) {
    auto* label = wrappingLabel(text, parent);
    scaleFont(label, scale, bold ? std::optional(QFont::Bold) : std::nullopt);
    if (muted) mute(label);
    return label;
}

// The accent as a symbol needs to stand out from the window: the highlight of light schemes is pale.
QColor accentSymbol(const QPalette& palette) {
    return shadeReaching(palette.color(QPalette::Highlight), palette.color(QPalette::WindowText),
                         palette.color(QPalette::Window), aimedSymbolContrast);
}

// The launch switch's box: a rounded rectangle of a faint fill.
RoundedFillBox* filledBox(QWidget* parent) {
    return new RoundedFillBox([](const QPalette& around) { return around.color(QPalette::Mid); }, 0.5 * 0.35, 10,
                              parent);
}

} // namespace

OnboardingView::OnboardingView(ControllerState& controller, HelperSetupModel& setup, const Localizer& text,
                               Environment environment, QWidget* parent)
    : QWidget(parent), controller_(controller), setup_(setup), text_(text), environment_(std::move(environment)),
      pages_(new QStackedWidget(this)) {
    setFixedSize(560, 620);
    auto* frame = new QVBoxLayout(this);
    // Leaves the pages 512 by 572 pixels: 560 and 620 less 24 on each side.
    frame->setContentsMargins(24, 24, 24, 24);
    frame->addWidget(pages_);
    // Has to come before the first refresh, which fills the block and the footer button created
    // here.
    pages_->addWidget(makeWelcome());
    controllerObservation_ = controller_.observe([this](ControllerState::Field field) {
        // The helper is all that the facts take from the controller, so changes to its other
        // fields, such as the log, cannot alter this page.
        if (field == ControllerState::Field::helper) pendingRefresh_.schedule();
    });
    // Only changes move the step: a phase that is already a success when the window opens does not.
    setupObservation_ = setup_.observe([this] {
        // The step moves at once, while the redraw waits: a phase that becomes Succeeded with
        // install shows the ready page before the welcome page is refreshed.
        setStep(stepAfterPhaseChange(step_, setup_.phase()));
        // Scheduled even when the step has just moved on: the welcome page stays in the stack
        // behind the ready one, so the widgets refresh writes to still exist.
        pendingRefresh_.schedule();
    });
    // Called directly, so the page has its texts and block before the constructor returns.
    refresh();
}

OnboardingView::~OnboardingView() = default;

// Builds the parts that do not change with the helper. The block and the footer button are left
// empty here, and refresh gives them their content.
QWidget* OnboardingView::makeWelcome() {
    const auto& text = text_;
    auto* page = new QWidget(pages_);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);

    auto* header = new QHBoxLayout;
    header->setSpacing(14);
    auto* icon = new QLabel(page);
    icon->setPixmap(QIcon(SymbolIcons::resourcePath("lumivale")).pixmap(64, 64));
    icon->setFixedSize(64, 64);
    header->addWidget(icon);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(label(q(text.tr("onboarding.title")), page, 1.6, true));
    titles->addWidget(label(q(text.tr("onboarding.subtitle")), page, 1.0, false, true));
    header->addLayout(titles, 1);
    column->addLayout(header);

    auto* safety = new QVBoxLayout;
    safety->setSpacing(10);
    safety->addWidget(label(q(text.tr("onboarding.safety.title")), page, 1.1, true));
    // Each pair is a symbol's name and the key of the text beside it, listed in the order shown.
    const std::pair<const char*, const char*> bullets[] = {{"lock.shield", "onboarding.safety.helper"},
                                                           {"timer", "onboarding.safety.lease"},
                                                           {"battery.25percent", "onboarding.safety.battery"},
                                                           {"thermometer.medium", "onboarding.safety.thermal"},
                                                           {"moon.zzz", "onboarding.safety.sleep"}};
    for (const auto& [name, key] : bullets) {
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        auto* image = new SymbolImage(page);
        image->setContentsMargins(0, 0, 2, 0); // a column 20 pixels wide
        image->set(name, accentSymbol, 18);
        row->addWidget(image, 0, Qt::AlignTop);
        row->addWidget(label(q(text.tr(key)), page), 1);
        safety->addLayout(row);
    }
    column->addLayout(safety);

    auto* helper = new QVBoxLayout;
    helper->setSpacing(10);
    helper->addWidget(label(q(text.tr("onboarding.install.title")), page, 1.1, true));
    // A container of its own, so refresh can empty it without touching the heading above.
    block_ = new QWidget(page);
    blockLayout_ = new QVBoxLayout(block_);
    blockLayout_->setContentsMargins(0, 0, 0, 0);
    blockLayout_->setSpacing(10);
    helper->addWidget(block_);
    column->addLayout(helper);
    // Takes up the spare height, so the footer stays at the bottom whether the block is a short
    // badge or a button with its explanation.
    column->addStretch(1);

    auto* footer = new QHBoxLayout;
    footer->addStretch(1);
    footer_ = new QPushButton(page);
    // One button serves both footers. The click looks at welcome_ when it happens, not when the
    // button is made, so it follows the latest refresh.
    connect(footer_, &QPushButton::clicked, this, [this] {
        if (welcome_.footer == OnboardingWelcome::Footer::next) setStep(OnboardingStep::ready);
        else if (environment_.onDone) environment_.onDone();
    });
    footer->addWidget(footer_);
    column->addLayout(footer);
    return page;
}

// Called by setStep rather than by the constructor, so the switch starts from the login setting as
// it is when the user gets here, not when the window opened.
QWidget* OnboardingView::makeReady() {
    const auto& text = text_;
    auto* page = new QWidget(pages_);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);
    column->addStretch(1);
    auto* center = new QVBoxLayout;
    center->setSpacing(14);
    auto* readyMark = new SymbolImage(page);
    readyMark->set("checkmark.circle.fill", NamedColor::green, 56);
    center->addWidget(readyMark, 0, Qt::AlignHCenter);
    auto* title = label(q(text.tr("onboarding.ready.title")), page, 1.6, true);
    title->setAlignment(Qt::AlignHCenter);
    center->addWidget(title);
    auto* body = label(q(text.format("onboarding.ready.text", std::string(GlobalHotKey::displayString))), page, 1.0,
                       false, true);
    makeParagraph(body, 420);
    center->addWidget(body, 0, Qt::AlignHCenter);
    column->addLayout(center);

    auto* box = filledBox(page);
    auto* boxColumn = new QVBoxLayout(box);
    boxColumn->setContentsMargins(14, 14, 14, 14);
    boxColumn->setSpacing(6);
    auto* row = new QHBoxLayout;
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(label(q(text.tr("onboarding.launch.title")), box, 1.1, true));
    texts->addWidget(label(q(text.tr("onboarding.launch.text")), box, 1.0, false, true));
    row->addLayout(texts, 1);
    launch_ = new QCheckBox(box);
    // The check box has no text of its own, and the title beside it is a separate label, so a
    // screen reader needs the name set here.
    launch_->setAccessibleName(q(text.tr("onboarding.launch.title")));
    // Without a launchAtLogin the test stops before isEnabled is called, and the switch stays off
    // and, by the next line, disabled.
    launch_->setChecked(environment_.launchAtLogin && environment_.launchAtLogin->isEnabled());
    launch_->setEnabled(environment_.launchAtLogin != nullptr);
    // Uses clicked, which Qt emits for the user's action but not for setChecked. With toggled, the
    // correction in flipLaunchAtLogin would call that function again.
    connect(launch_, &QCheckBox::clicked, this, &OnboardingView::flipLaunchAtLogin);
    row->addWidget(launch_, 0, Qt::AlignVCenter);
    boxColumn->addLayout(row);
    // Empty and hidden until a change of the switch is refused.
    launchError_ = label(QString(), box, 0.85);
    setTextColor(launchError_, NamedColor::red);
    launchError_->hide();
    boxColumn->addWidget(launchError_);
    column->addWidget(box);
    column->addStretch(1);

    auto* footer = new QHBoxLayout;
    footer->addStretch(1);
    auto* done = new QPushButton(q(text.tr("onboarding.done")), page);
    done->setDefault(true);
    connect(done, &QPushButton::clicked, this, [this] {
        // The callback is optional; without one the click does nothing.
        if (environment_.onDone) environment_.onDone();
    });
    footer->addWidget(done);
    column->addLayout(footer);
    return page;
}

// The box has already flipped by the time this runs. The change is tried, then the box is set to
// what the system reports.
void OnboardingView::flipLaunchAtLogin(bool wanted) {
    if (!environment_.launchAtLogin) return;
    const auto* login = environment_.launchAtLogin;
    const auto choice = LaunchAtLoginChoice::change(
        wanted, [login](bool on) { login->set(on); }, [login] { return login->isEnabled(); });
    // Takes back the user's click when the change did not hold: switched on, refused and still
    // reported off, the box returns to off.
    launch_->setChecked(choice.on);
    launchError_->setVisible(choice.error.has_value());
    // The text is replaced only by a new error. After a success the old one remains in the label,
    // hidden by the line above.
    if (choice.error) launchError_->setText(q(text_.format("settings.launchAtLogin.error", *choice.error)));
}

void OnboardingView::setStep(OnboardingStep step) {
    // Phase changes call this even when the step stays the same; without the return, each one
    // arriving on the ready step would add another ready page.
    if (step == step_) return;
    step_ = step;
    if (step == OnboardingStep::ready) {
        pages_->addWidget(makeReady());
        // The welcome page is at 0 and the ready page was added after it. The index holds because
        // the callers here do not go back to the welcome step.
        pages_->setCurrentIndex(1);
    }
}

// Brings the welcome page up to date in two parts: the footer button is set anew on each call,
// while the helper block is replaced only if its content differs from what was last built. Can be
// called repeatedly.
void OnboardingView::refresh() {
    const auto& text = text_;
    welcome_ = OnboardingWelcome::of(readSetupFacts(controller_, setup_, environment_.defaults), text);

    footer_->setText(q(welcome_.footerText));
    footer_->setEnabled(welcome_.footerEnabled);
    footer_->setDefault(welcome_.footer == OnboardingWelcome::Footer::next);

    // The block is rebuilt only when what it shows changes, so the feedback keeps its state.
    auto blockOnly = welcome_;
    // The footer's fields get fixed values, so they do not count in the comparison. When an action
    // starts, footerEnabled turns false; if nothing else changed, the block stays, and the button
    // and feedback in it survive the run.
    blockOnly.footer = {};
    blockOnly.footerText.clear();
    blockOnly.footerEnabled = true;
    if (shownBlock_ == blockOnly) return;
    shownBlock_ = blockOnly;
    // Empties the layout from the front until takeAt returns null. Taking an item out does not
    // delete its widget, which would stay visible as a child of block_.
    while (auto* item = blockLayout_->takeAt(0)) {
        // Deleted later rather than at once, because this refresh may have been set off by one of
        // these very widgets, whose code could still be running.
        if (auto* widget = item->widget()) widget->deleteLater();
        delete item->layout();
        delete item;
    }
    switch (welcome_.block) {
    case OnboardingWelcome::Block::action: {
        blockLayout_->addWidget(label(q(welcome_.explanation), block_));
        // A widget rather than a bare layout, so that the clearing loop above removes the button
        // and the feedback together with their parent.
        auto* row = new QWidget(block_);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(12);
        // The action can be dereferenced because OnboardingWelcome::of sets this block only
        // together with an offered action.
        rowLayout->addWidget(new HelperActionButton(setup_, text_, *welcome_.action, true, false, row), 0,
                             Qt::AlignTop);
        rowLayout->addWidget(new HelperSetupFeedback(setup_, text_, false, row), 1);
        rowLayout->addStretch(1);
        blockLayout_->addWidget(row);
        blockLayout_->addWidget(label(q(welcome_.hint), block_, 0.85, false, true));
        break;
    }
    case OnboardingWelcome::Block::badge: {
        auto* badge = new SymbolLabel(block_);
        badge->set(welcome_.badgeSymbol, q(welcome_.badgeText), welcome_.badgeTint, welcome_.badgeTint);
        blockLayout_->addWidget(badge);
        break;
    }
    case OnboardingWelcome::Block::progress: {
        auto* spinner = new QProgressBar(block_);
        // An equal minimum and maximum of 0 makes Qt show a busy bar without a percentage, since
        // there is no progress to measure here.
        spinner->setRange(0, 0);
        spinner->setTextVisible(false);
        spinner->setFixedSize(64, 8);
        blockLayout_->addWidget(spinner);
        break;
    }
    case OnboardingWelcome::Block::unavailable:
        blockLayout_->addWidget(label(q(welcome_.unavailableText), block_, 1.0, false, true));
        break;
    }
    // The block's new buttons come before the footer's, as they are shown.
    orderTabsByLayout(this);
}

} // namespace lumivale::app
