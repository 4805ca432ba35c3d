/*
 * Builds the popover's widgets once and then refills them from a MenuModel made anew at each
 * refresh. Clicks go to actions_, and their effects come back through the observers of the
 * controller and the setup, which mark the content dirty and, while it is visible, schedule a
 * redraw. refresh reads the inputs, makes the model and hands it to apply, which fills the
 * sections one after another. Showing the view refreshes it if it is stale and starts a one-second
 * tick; hiding it stops the tick.
 */
#include "LumivaleApp/Popover/MenuContentView.h"
#include "LumivaleApp/Views/RoundedFillBox.h"
#include "LumivaleApp/Views/SegmentedKeys.h"
#include "LumivaleApp/Views/TextStyle.h"

#include "LumivaleApp/Popover/QuickTimer.h"

#include "LumivaleApp/HelperSetup/HelperSetupViews.h"
#include "LumivaleApp/Popover/StatusBadge.h"
#include "LumivaleApp/Popover/SwitchRow.h"
#include "LumivaleApp/Views/ButtonSymbol.h"
#include "LumivaleApp/Views/MetricPill.h"
#include "LumivaleApp/Views/NamedColors.h"
#include "LumivaleApp/Views/ReturnPressesButtons.h"
#include "LumivaleApp/Views/SymbolImage.h"
#include "LumivaleApp/Views/SymbolLabel.h"
#include "LumivaleApp/Views/TabOrder.h"
#include "LumivaleController/AppController.h"
#include "Platform/Timers/Clocks.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace lumivale::app {

namespace {

constexpr int popoverWidth = 340;
// 340 less a margin of 16 on both sides leaves 308. The 16 has to match the margins the
// constructor gives the outer layout, or agent lines are cut at the wrong width.
constexpr int contentWidth = popoverWidth - 2 * 16;

QString q(const std::string& text) { return QString::fromStdString(text); }

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// A box on a rounded rectangle of its tint at 10 %.
class TintedBox final : public RoundedFillBox {
public:
    // The base class is initialised before tint_, so the fill is made from the parameter; fill is
    // static and touches no member.
    TintedBox(NamedColor tint, QWidget* parent) : RoundedFillBox(fill(tint), 0.1, 10, parent), tint_(tint) {}
    void setTint(NamedColor tint) {
        // Refreshes pass the same tint again and again; only a real change installs a new fill.
        if (tint == tint_) return;
        tint_ = tint;
        setFill(fill(tint));
    }

private:
    NamedColor tint_;

    // Returns a function rather than a colour, so the tint is resolved against whatever palette
    // the box passes in. The tint is captured by value, which is why setTint has to install a new
    // fill and cannot just change tint_.
    static Fill fill(NamedColor tint) {
        return [tint](const QPalette& around) { return symbolColor(tint, around); };
    }
};

// One agent session: a state dot, "agent · folder" cut in the middle, its state on the right.
class AgentRowView final : public QWidget {
public:
    explicit AgentRowView(QWidget* parent)
        : QWidget(parent), dot_(new SymbolImage(this)), text_(new QLabel(this)), state_(new QLabel(this)) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        dot_->setContentsMargins(2, 0, 3, 0); // the dot in the middle of a column 12 pixels wide
        row->addWidget(dot_, 0, Qt::AlignVCenter);
        row->addWidget(text_, 1);
        row->addSpacing(4);
        row->addWidget(state_);
        mute(state_);
    }
    // Fills a row that is reused for different sessions, so every visible part is set on each
    // call.
    void set(const MenuModel::AgentLine& line) {
        dot_->set(line.working ? "circle.fill" : "circle", line.working ? NamedColor::green : NamedColor::secondary, 7);
        // Set before the room is worked out, because the size hint measured below depends on this
        // text.
        state_->setText(q(line.state));
        // What is left for the text after the dot column (12), the gaps (6, 4 and 6) and the state
        // label. With a state 60 pixels wide that is 308 - 28 - 60 = 220. A very long state could
        // leave next to nothing or a negative width, so the text is given at least 40.
        const int room = contentWidth - 12 - 6 - 4 - 6 - state_->sizeHint().width();
        text_->setText(text_->fontMetrics().elidedText(q(line.text), Qt::ElideMiddle, std::max(room, 40)));
        // Screen readers get the whole text, not the one cut in the middle.
        setAccessibleName(q(line.text) + QStringLiteral(", ") + q(line.state));
    }

private:
    SymbolImage* dot_;
    QLabel* text_;
    QLabel* state_;
};

} // namespace

// The environment parameter has been moved from by the time actions_ is built, so actions_ reads
// the member environment_ instead; that member must therefore be declared before actions_.
// environment.defaults must not be null, as it is dereferenced here and again at each refresh.
MenuContentView::MenuContentView(AppController& controller, HelperSetupModel& setup, const Localizer& text,
                                 Environment environment, QWidget* parent)
    : QWidget(parent), controller_(controller), setup_(setup), text_(text), environment_(std::move(environment)),
      actions_(controller, setup, *environment_.defaults, environment_.navigation) {
    setFixedWidth(popoverWidth);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(16, 16, 16, 16);
    stack->setSpacing(14);

    // Header.
    auto* header = header_ = new QWidget(this);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(12);
    badge_ = new StatusBadge(header);
    headerRow->addWidget(badge_, 0, Qt::AlignTop);
    auto* headerColumn = new QVBoxLayout;
    headerColumn->setSpacing(2);
    title_ = new QLabel(header);
    scaleFont(title_, 1.25, QFont::DemiBold);
    subtitle_ = new QLabel(header);
    subtitle_->setWordWrap(true);
    mute(subtitle_);
    headerColumn->addWidget(title_);
    headerColumn->addWidget(subtitle_);
    // Holds the setup feedback from the start. The button above it depends on the state, so
    // applyHeader makes it and inserts it at index 0.
    helperBlock_ = new QWidget(header);
    helperBlockLayout_ = new QVBoxLayout(helperBlock_);
    helperBlockLayout_->setContentsMargins(0, 4, 0, 0);
    helperBlockLayout_->setSpacing(6);
    helperBlockLayout_->addWidget(new HelperSetupFeedback(setup_, text_, true, helperBlock_));
    headerColumn->addWidget(helperBlock_);
    headerRow->addLayout(headerColumn, 1);
    stack->addWidget(header);

    // Helper offer: legacy replacement or update.
    auto* helperNotice = new TintedBox(NamedColor::orange, this);
    // Kept through a plain widget pointer, but applyHelperNotice casts it back to TintedBox and
    // its layout to QHBoxLayout. Changing either type here means changing those casts too.
    helperNotice_ = helperNotice;
    auto* noticeRow = new QHBoxLayout(helperNotice_);
    noticeRow->setContentsMargins(10, 10, 10, 10);
    noticeRow->setSpacing(8);
    auto* noticeColumn = new QVBoxLayout;
    noticeColumn->setSpacing(4);
    helperNoticeText_ = new SymbolLabel(helperNotice_);
    noticeColumn->addWidget(helperNoticeText_);
    noticeColumn->addWidget(new HelperSetupFeedback(setup_, text_, true, helperNotice_));
    noticeRow->addLayout(noticeColumn, 1);
    stack->addWidget(helperNotice_);

    // Hooks that need attention.
    auto* hookNotice = new TintedBox(NamedColor::orange, this);
    hookNotice_ = hookNotice;
    auto* hookRow = new QHBoxLayout(hookNotice_);
    hookRow->setContentsMargins(10, 10, 10, 10);
    hookRow->setSpacing(8);
    hookNoticeText_ = new SymbolLabel(hookNotice_);
    hookRow->addWidget(hookNoticeText_, 1);
    hookRepair_ = new QToolButton(hookNotice_);
    hookRepair_->setFocusPolicy(Qt::StrongFocus);
    connect(hookRepair_, &QToolButton::clicked, this, [this] { actions_.repairHooks(); });
    hookRow->addWidget(hookRepair_, 0, Qt::AlignVCenter);
    stack->addWidget(hookNotice_);

    // Main controls.
    auto* controls = new QVBoxLayout;
    controls->setSpacing(10);
    keepAwake_ = new SwitchRow(this);
    connect(keepAwake_, &SwitchRow::toggled, this, [this](bool on) { actions_.keepAwakeChanged(on); });
    controls->addWidget(keepAwake_);
    picker_ = new QWidget(this);
    auto* segmentsRow = new QHBoxLayout(picker_);
    segmentsRow->setContentsMargins(0, 0, 0, 0);
    segmentsRow->setSpacing(0);
    // One segment for each entry of allQuickTimers, in that order. applyPicker matches segments to
    // the model by index, so the model has to list its segments in the same order.
    for (std::size_t i = 0; i < allQuickTimers.size(); ++i) {
        auto* segment = new QToolButton(picker_);
        segment->setCheckable(true);
        segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        const auto raw = rawValue(allQuickTimers[i]);
        // Reacts to clicked and not to toggled: clicked comes from the user, while toggled would
        // also fire when applyPicker sets the checked state and would store and restart without a
        // pick.
        connect(segment, &QToolButton::clicked, this, [this, raw] {
            actions_.durationPicked(raw);
            refresh(); // the stored preset shows at once
        });
        segmentsRow->addWidget(segment);
        segments_.push_back(segment);
    }
    // One Tab stop for the six presets: the arrows move along them, Space or Return picks.
    segmentKeys_ = new SegmentedKeys({segments_.begin(), segments_.end()}, picker_);
    controls->addWidget(picker_);
    unlimitedCaption_ = new QLabel(this);
    unlimitedCaption_->setAlignment(Qt::AlignRight);
    unlimitedCaption_->setWordWrap(true);
    scaleFont(unlimitedCaption_, 0.85);
    mute(unlimitedCaption_);
    controls->addWidget(unlimitedCaption_);
    stack->addLayout(controls);
    stack->addWidget(divider(this));

    // Auto mode and its activity.
    auto* autoSection = new QVBoxLayout;
    autoSection->setSpacing(6);
    autoMode_ = new SwitchRow(this);
    // The wanted state is dropped because the action flips the controller's auto mode and does not
    // set it.
    connect(autoMode_, &SwitchRow::toggled, this, [this](bool) { actions_.autoModeChanged(); });
    autoSection->addWidget(autoMode_);
    auto* activity = new QVBoxLayout;
    activity->setSpacing(3);
    activityNone_ = new SymbolLabel(this);
    activityNone_->setFontScale(0.85);
    activity->addWidget(activityNone_);
    // Three rows are made up front and reused; applyActivity hides those it has no session for, so
    // a refresh creates no widgets here.
    for (int i = 0; i < 3; ++i) {
        auto* row = new AgentRowView(this);
        // Scaled on the row so that its labels inherit the font; the text is then measured for
        // cutting in the size it is drawn in.
        scaleFont(row, 0.85);
        agentRows_.push_back(row);
        activity->addWidget(row);
    }
    activityMore_ = new QLabel(this);
    // 12 for the dot column and 6 for the spacing, so this line starts under the text of the agent
    // rows.
    activityMore_->setContentsMargins(18, 0, 0, 0);
    scaleFont(activityMore_, 0.85);
    mute(activityMore_);
    activity->addWidget(activityMore_);
    activityProcesses_ = new SymbolLabel(this);
    activityProcesses_->setFontScale(0.85);
    activity->addWidget(activityProcesses_);
    autoSection->addLayout(activity);
    stack->addLayout(autoSection);
    stack->addWidget(divider(this));

    // Safety and warnings.
    auto* safety = new QVBoxLayout;
    safety->setSpacing(6);
    safetyHeading_ = new QLabel(this);
    scaleFont(safetyHeading_, 0.85, QFont::DemiBold);
    mute(safetyHeading_);
    safety->addWidget(safetyHeading_);
    auto* pills = new QHBoxLayout;
    pills->setSpacing(6);
    for (int i = 0; i < 3; ++i) {
        // Placeholder values; applySafety replaces them before a pill is shown.
        auto* pill = new MetricPill("thermometer.low", QString(), NamedColor::secondary, QString(), this);
        pills_.push_back(pill);
        pills->addWidget(pill);
    }
    safety->addLayout(pills);
    safetyCaption_ = new QLabel(this);
    safetyCaption_->setWordWrap(true);
    scaleFont(safetyCaption_, 0.8);
    mute(safetyCaption_);
    safety->addWidget(safetyCaption_);
    stack->addLayout(safety);
    auto* alerts = new TintedBox(NamedColor::orange, this);
    alerts_ = alerts;
    // Stays empty until applyAlerts adds labels, and applyAlerts casts the layout back to
    // QVBoxLayout.
    auto* alertColumn = new QVBoxLayout(alerts_);
    alertColumn->setContentsMargins(10, 10, 10, 10);
    alertColumn->setSpacing(6);
    // No divider between the safety row and the warnings: they read as one section.
    stack->addWidget(alerts_);
    stack->addWidget(divider(this));

    // Footer.
    footer_ = new QWidget(this);
    auto* footerRow = new QHBoxLayout(footer_);
    footerRow->setContentsMargins(0, 0, 0, 0);
    footerRow->setSpacing(14);
    // applyFooter keeps a list of its own in this same order and finds the buttons by index. The
    // two lists must change together, or a button would get the title of one action and run
    // another.
    const MenuModel::FooterAction footerActions[] = {
        MenuModel::FooterAction::settings, MenuModel::FooterAction::history, MenuModel::FooterAction::checkForUpdates,
        MenuModel::FooterAction::quit};
    for (const auto action : footerActions) {
        // The stretch goes in just before quit and pushes it to the far end of the row, away from
        // the other three.
        if (action == MenuModel::FooterAction::quit) footerRow->addStretch(1);
        auto* button = new QToolButton(footer_);
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::StrongFocus);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        scaleFont(button, 0.95);
        connect(button, &QToolButton::clicked, this, [this, action] { actions_.footer(action); });
        footerRow->addWidget(button);
        footerButtons_.push_back(button);
    }
    stack->addWidget(footer_);
    // The action belongs to the view and not to the quit button, so the shortcut works wherever
    // the focus is in the window. It takes the same path as a click on the button.
    auto* quit = new QAction(this);
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit->setShortcutContext(Qt::WindowShortcut);
    connect(quit, &QAction::triggered, this, [this] { actions_.footer(MenuModel::FooterAction::quit); });
    addAction(quit);
    pressButtonsOnReturn(*this);

    // Hidden, a change only marks the content stale; the next show reads it afresh.
    controllerObservation_ = controller_.observe([this](ControllerState::Field) { changed(); });
    setupObservation_ = setup_.observe([this] { changed(); });
    // Only set up here; showEvent starts it. A coarse timer may be off by a few percent, which is
    // enough for a status line.
    tick_.setInterval(1000);
    tick_.setTimerType(Qt::CoarseTimer);
    connect(&tick_, &QTimer::timeout, this, &MenuContentView::refresh);
    // Has to come before the first refresh, which passes the value on to the model.
    reduceMotion_ = readsReduceMotion();
    refresh();
}

// Wrapped labels make the height depend on the width, so the height is asked for at the fixed
// popover width. heightForWidth gives -1 when the layout has no such dependence, and then the
// ordinary hint is used.
QSize MenuContentView::sizeHint() const {
    const int height = heightForWidth(popoverWidth);
    return {popoverWidth, height >= 0 ? height : QWidget::sizeHint().height()};
}

MenuContentView::~MenuContentView() = default;

// Wall-clock time unless the environment brings its own clock. It can jump backwards, which
// showEvent allows for.
Date MenuContentView::now() const { return environment_.clock ? environment_.clock() : Date{timers::wallSeconds()}; }

void MenuContentView::changed() {
    dirty_ = true;
    // The several changes of one operation make one redraw, and none while hidden.
    if (isVisible()) pendingRefresh_.schedule();
}

// Without a callback in the environment, motion counts as not reduced.
bool MenuContentView::readsReduceMotion() const { return environment_.reduceMotion && environment_.reduceMotion(); }

void MenuContentView::showEvent(QShowEvent*) {
    const bool reduceMotion = readsReduceMotion();
    // What was read less than a second ago, with nothing changed since, is what the view shows: the
    // popover's content is built (and read) just before its first opening, and reading it again
    // there made that opening slower. The 1 s tick keeps the status line moving.
    const double age = now() - refreshedAt_;
    // A refresh 0.4 s ago with nothing changed is kept, while one 1.2 s ago is repeated. A
    // negative age means the clock was set back, so the age says nothing and the content is read
    // again.
    if (dirty_ || reduceMotion != reduceMotion_ || age < 0 || age >= 1) {
        // Stored before the refresh, which hands this member to the model.
        reduceMotion_ = reduceMotion;
        refresh();
    }
    tick_.start();
}

// A hidden popover does no work each second; the next showEvent starts the tick again.
void MenuContentView::hideEvent(QHideEvent*) { tick_.stop(); }

// Reads everything afresh and redraws all sections, whatever changed. The reduced-motion setting
// is the exception: it keeps the value from construction or the last show, so a change made while
// the popover is open shows at the next opening.
void MenuContentView::refresh() {
    // Cleared before reading, so that a change reported during the read marks the content stale
    // again and is not lost.
    dirty_ = false;
    // The same instant is stored for the age check and given to the model, so both agree on when
    // the content was read.
    refreshedAt_ = now();
    const auto inputs = MenuInputs::read(controller_, setup_, *environment_.defaults, refreshedAt_,
                                         environment_.hasUpdater, reduceMotion_);
    apply(MenuModel::of(inputs, text_));
}

// Sets the visible state of each section as well as its text, because the widgets outlive the
// content. Optional sections are hidden, not removed, and content_ is replaced only after the
// widgets have been filled.
void MenuContentView::apply(const MenuModel& content) {
    applyHeader(content.header);
    applyHelperNotice(content.helperNotice);

    hookNotice_->setVisible(content.hookNotice.has_value());
    // A hidden notice keeps its old text; it is set again before the notice can be seen.
    if (content.hookNotice) {
        hookNoticeText_->set("exclamationmark.triangle.fill", q(content.hookNotice->text), NamedColor::orange);
        hookRepair_->setText(q(content.hookNotice->repairButton));
    }

    keepAwake_->set(q(content.keepAwake.title), q(content.keepAwake.subtitle), content.keepAwake.on,
                    content.keepAwake.enabled);
    applyPicker(content.duration);
    unlimitedCaption_->setVisible(content.unlimitedCaption.has_value());
    unlimitedCaption_->setText(q(content.unlimitedCaption.value_or("")));

    autoMode_->set(q(content.autoMode.title), q(content.autoMode.subtitle), content.autoMode.on,
                   content.autoMode.enabled);
    applyActivity(content.activity);
    applySafety(content.safety);
    applyAlerts(content.alerts);
    applyFooter(content.footer);
    content_ = content;
}

void MenuContentView::applyHeader(const MenuModel::Header& header) {
    badge_->set(header.symbol, header.tint, header.pulses);
    title_->setText(q(header.title));
    subtitle_->setText(q(header.subtitle));
    // The header is one stop for a screen reader: the status and its line.
    header_->setAccessibleName(q(header.title) + QStringLiteral(", ") + q(header.subtitle));
    helperBlock_->setVisible(header.helperBlock.has_value());
    // Refreshes run every second while the popover is open. Making the button anew each time would
    // take it away in the middle of a press and drop its keyboard focus, so it is replaced only
    // when the block differs from the one shown.
    if (header.helperBlock == shownBlock_) return;
    shownBlock_ = header.helperBlock;
    // Deleting the widget also takes it out of the layout, and with no button yet this deletes
    // null, which does nothing.
    delete helperBlockButton_.data();
    if (!header.helperBlock) return;
    // A block with an action gets the button that runs it through the setup model; one without
    // gets a plain button that opens the onboarding.
    if (header.helperBlock->action) {
        helperBlockButton_ =
            new HelperActionButton(setup_, text_, *header.helperBlock->action, true, true, helperBlock_);
    } else {
        auto* button = new QToolButton(helperBlock_);
        button->setText(q(header.helperBlock->onboardingButton));
        button->setFocusPolicy(Qt::StrongFocus);
        connect(button, &QToolButton::clicked, this, [this] { actions_.showOnboarding(); });
        helperBlockButton_ = button;
    }
    // Index 0 puts the button above the setup feedback that the constructor added.
    helperBlockLayout_->insertWidget(0, helperBlockButton_, 0, Qt::AlignLeft);
    // Qt puts a new widget at the end of the Tab chain, which here would be after the footer, so
    // the order is rebuilt from the layout.
    orderTabsByLayout(this);
}

void MenuContentView::applyHelperNotice(const std::optional<MenuModel::HelperNotice>& notice) {
    helperNotice_->setVisible(notice.has_value());
    // Without a notice the box is only hidden. Its button stays, and a later notice with the same
    // action uses it again.
    if (!notice) return;
    static_cast<TintedBox*>(helperNotice_)->setTint(notice->tint);
    helperNoticeText_->set(notice->symbol, q(notice->text), notice->tint);
    // The text and tint above may change freely; only another action needs another button. Keeping
    // the old one preserves its focus and any press in progress.
    if (helperNoticeButton_ && helperNoticeButton_->action() == notice->action) return;
    delete helperNoticeButton_.data();
    helperNoticeButton_ = new HelperActionButton(setup_, text_, notice->action, false, true, helperNotice_);
    // Added last in the row, so the button sits beside the column with the text and the feedback.
    static_cast<QHBoxLayout*>(helperNotice_->layout())->addWidget(helperNoticeButton_, 0, Qt::AlignVCenter);
    orderTabsByLayout(this);
}

void MenuContentView::applyPicker(const MenuModel::Picker& picker) {
    picker_->setAccessibleName(q(picker.label));
    picker_->setEnabled(picker.enabled);
    // Bounded by both lists, so a model with fewer segments leaves the remaining buttons as they
    // were and never reads past its end.
    for (std::size_t i = 0; i < segments_.size() && i < picker.segments.size(); ++i) {
        const auto& segment = picker.segments[i];
        segments_[i]->setText(q(segment.text));
        segments_[i]->setAccessibleName(q(segment.accessibility));
        segments_[i]->setToolTip(q(segment.accessibility));
        // setChecked does not emit clicked, so this cannot start another pick. It also undoes Qt's
        // own toggling: clicking the selected segment unchecks it, and the refresh after the click
        // checks it again.
        segments_[i]->setChecked(picker.selected == segment.raw);
    }
    segmentKeys_->follow();
}

void MenuContentView::applyActivity(const MenuModel::Activity& activity) {
    activityNone_->setVisible(activity.none.has_value());
    if (activity.none)
        activityNone_->set("circle.dashed", q(*activity.none), NamedColor::secondary, NamedColor::secondary);
    // With two sessions the first two rows are filled and the third is hidden. Sessions past the
    // third get no row here; the text of the line below the rows comes ready from the model.
    for (std::size_t i = 0; i < agentRows_.size(); ++i) {
        agentRows_[i]->setVisible(i < activity.rows.size());
        if (i < activity.rows.size()) static_cast<AgentRowView*>(agentRows_[i])->set(activity.rows[i]);
    }
    activityMore_->setVisible(activity.more.has_value());
    activityMore_->setText(q(activity.more.value_or("")));
    activityProcesses_->setVisible(activity.processes.has_value());
    if (activity.processes) activityProcesses_->set("terminal.fill", q(*activity.processes), NamedColor::green);
}

void MenuContentView::applySafety(const MenuModel::Safety& safety) {
    safetyHeading_->setText(q(safety.heading));
    // Without a battery the first pill stays hidden and the others move up.
    const std::size_t offset = pills_.size() - safety.pills.size();
    // The model's pills fill the row from the right: with two, the offset is 3 - 2 = 1, so pill 0
    // is hidden and pills 1 and 2 show entries 0 and 1. The subtraction is unsigned and relies on
    // the model giving at most three.
    for (std::size_t i = 0; i < pills_.size(); ++i) {
        pills_[i]->setVisible(i >= offset);
        if (i < offset) continue;
        const auto& pill = safety.pills[i - offset];
        pills_[i]->update(pill.symbol, q(pill.text), pill.tint, q(pill.accessibility));
    }
    safetyCaption_->setText(q(safety.caption));
}

void MenuContentView::applyAlerts(const std::vector<MenuModel::Alert>& alerts) {
    alerts_->setVisible(!alerts.empty());
    auto* column = static_cast<QVBoxLayout*>(alerts_->layout());
    // The labels grow to the largest number of alerts seen so far and are never deleted. After
    // three alerts a single one uses the first label, and the loop below hides the other two.
    while (alertLabels_.size() < alerts.size()) {
        alertLabels_.push_back(new SymbolLabel(alerts_));
        column->addWidget(alertLabels_.back());
    }
    for (std::size_t i = 0; i < alertLabels_.size(); ++i) {
        alertLabels_[i]->setVisible(i < alerts.size());
        if (i >= alerts.size()) continue;
        const auto& alert = alerts[i];
        alertLabels_[i]->set(alert.isIssue ? "xmark.octagon.fill" : "exclamationmark.triangle.fill", q(alert.text),
                             alert.isIssue ? NamedColor::red : NamedColor::orange);
    }
}

void MenuContentView::applyFooter(const std::vector<MenuModel::FooterButton>& footer) {
    const MenuModel::FooterAction order[] = {MenuModel::FooterAction::settings, MenuModel::FooterAction::history,
                                             MenuModel::FooterAction::checkForUpdates, MenuModel::FooterAction::quit};
    for (std::size_t i = 0; i < footerButtons_.size(); ++i) {
        // Looked up by action and not by position, so the model may leave an action out or list
        // them in another order. A button whose action is missing is hidden.
        const auto found = std::find_if(footer.begin(), footer.end(),
                                        [&](const MenuModel::FooterButton& b) { return b.action == order[i]; });
        footerButtons_[i]->setVisible(found != footer.end());
        if (found == footer.end()) continue;
        // Titles seldom change, so most refreshes skip the text and the symbol. The symbol is set
        // only together with a new title; at the first refresh the button's text is still empty,
        // so both are set.
        if (footerButtons_[i]->text() != q(found->title)) {
            footerButtons_[i]->setText(q(found->title));
            setButtonSymbol(footerButtons_[i], found->symbol);
        }
    }
}

} // namespace lumivale::app
