/*
 * Checks what the popover shows for a given state and what its controls do to the session. The
 * first group of tests is plain data in, data out: a MenuInputs is filled by hand, turned into
 * content, and compared with strings built from the same English text table, so no controller is
 * involved. The last group runs over a live controller: a control writes the stored preset or
 * starts a session, queued work on main is run, and the inputs are read again to see the result.
 * Stored presets link the two halves, because the picker, the switch and the displayed timer share
 * one defaults key.
 */
#include "ViewFixture.h"

#include "LumivaleApp/Popover/MenuActionsModel.h"
#include "LumivaleApp/Popover/MenuModel.h"
#include "LumivaleApp/Popover/QuickTimer.h"

#include <gtest/gtest.h>

namespace lumivale::app {
namespace {

using testing::english;
using Content = MenuModel;

// Baseline that the tests copy and then change field by field, so a failure points at the field
// that was changed. The timer value 0 is the unlimited preset, not a session with no time left.
// Fields not set here keep the defaults of MenuInputs, and some expectations below depend on those
// defaults.
MenuInputs idle() {
    MenuInputs inputs;
    inputs.status = AppStatus::idle();
    inputs.displayedHelper = HelperInstallState::Current{"1.0.0"};
    inputs.setupAvailable = true;
    inputs.displayedTimer = 0;
    return inputs;
}

// Runs a table of helper states through the model and checks the two places where a helper action
// can appear: the block in the header and the separate notice. In these rows a missing helper
// yields a header block and no notice, while a helper that runs but is outdated or legacy yields
// at most a notice.
TEST(MenuModel, HelperSectionsByState) {
    const auto& text = english();
    // The fields up to legacy, together with primary, are inputs; block and noticeAction are the
    // expected results. An empty noticeAction means that no notice may appear at all. The name is
    // printed on failure, since the loop would otherwise not tell which row broke.
    struct Case {
        const char* name;
        AppStatus status;
        HelperInstallState displayed;
        bool setupAvailable, legacy;
        std::optional<HelperSetupAction> primary;
        std::optional<Content::HelperBlock> block;
        std::optional<HelperSetupAction> noticeAction;
    };
    // Expected when the helper is missing and setup is not available: the block carries no action,
    // just the text that leads to onboarding, even though the row's primary action is install.
    const Content::HelperBlock onboarding{std::nullopt, text.tr("settings.helper.showOnboarding")};
    // Rows worth keeping apart: with Checking there is no primary action, yet the block still
    // falls back to install. An available update without setup gives no notice, because there
    // would be nothing to run. With both an update and a legacy helper, replaceLegacy is the
    // action offered.
    const Case cases[] = {
        {"current", AppStatus::idle(), HelperInstallState::Current{"1"}, true, false, std::nullopt, std::nullopt,
         std::nullopt},
        {"missing, installer", AppStatus::helperMissing(), HelperInstallState::NotInstalled{}, true, false,
         HelperSetupAction::install, Content::HelperBlock{HelperSetupAction::install, ""}, std::nullopt},
        {"missing, nothing offered", AppStatus::helperMissing(), HelperInstallState::Checking{}, true, false,
         std::nullopt, Content::HelperBlock{HelperSetupAction::install, ""}, std::nullopt},
        {"incompatible offers update", AppStatus::helperMissing(), HelperInstallState::UpdateRequired{}, true, false,
         HelperSetupAction::update, Content::HelperBlock{HelperSetupAction::update, ""}, std::nullopt},
        {"missing, no installer", AppStatus::helperMissing(), HelperInstallState::NotInstalled{}, false, false,
         HelperSetupAction::install, onboarding, std::nullopt},
        {"missing with legacy: header only", AppStatus::helperMissing(), HelperInstallState::NotInstalled{}, true, true,
         HelperSetupAction::replaceLegacy, Content::HelperBlock{HelperSetupAction::replaceLegacy, ""}, std::nullopt},
        {"update", AppStatus::holding(), HelperInstallState::UpdateAvailable{"0.9"}, true, false,
         HelperSetupAction::update, std::nullopt, HelperSetupAction::update},
        {"update without installer", AppStatus::idle(), HelperInstallState::UpdateAvailable{"0.9"}, false, false,
         HelperSetupAction::update, std::nullopt, std::nullopt},
        {"legacy wins over update", AppStatus::idle(), HelperInstallState::UpdateAvailable{"0.9"}, true, true,
         HelperSetupAction::replaceLegacy, std::nullopt, HelperSetupAction::replaceLegacy},
    };
    for (const auto& c : cases) {
        auto inputs = idle();
        inputs.status = c.status;
        inputs.displayedHelper = c.displayed;
        inputs.setupAvailable = c.setupAvailable;
        inputs.legacyHelperInstalled = c.legacy;
        inputs.primaryAction = c.primary;
        const auto content = Content::of(inputs, text);
        EXPECT_EQ(content.header.helperBlock, c.block) << c.name;
        // Reduces the notice to its action so that one comparison covers both a wrong action and a
        // notice that should not be there. Wrapping the action in an optional gives both branches
        // of the conditional a common type.
        EXPECT_EQ(content.helperNotice ? std::optional(content.helperNotice->action) : std::nullopt, c.noticeAction)
            << c.name;
        // The three controls are disabled by the missing status alone. An outdated or legacy
        // helper leaves them usable, as the update rows with idle and holding status show.
        const bool missing = std::holds_alternative<AppStatus::HelperMissing>(c.status.value);
        EXPECT_EQ(content.keepAwake.enabled, !missing) << c.name;
        EXPECT_EQ(content.duration.enabled, !missing) << c.name;
        EXPECT_EQ(content.autoMode.enabled, !missing) << c.name;
    }
    // The baseline sets no primaryAction, so this shows that the legacy flag is enough to raise
    // the notice. The whole notice is compared here, whereas the table looks at its action alone.
    auto legacy = idle();
    legacy.legacyHelperInstalled = true;
    const auto notice = *Content::of(legacy, text).helperNotice;
    EXPECT_EQ(notice, (Content::HelperNotice{"arrow.triangle.2.circlepath.circle.fill", NamedColor::orange,
                                             text.tr("setup.legacy.text"), HelperSetupAction::replaceLegacy}));
}

// Covers the header's second line for each status, then the pulse, title, symbol and tint.
TEST(MenuModel, HeaderStatusLineAndPulse) {
    const auto& text = english();
    // Remaining time is in seconds and is rounded up to a whole second: 61.2 becomes 62 and prints
    // as 1:02, and 3600.5 becomes 3601 and prints as 1:00:01. Holding without a remaining time
    // reads as running until stopped. The armed row passes 100 to show that a remaining time does
    // not change that status line.
    const struct {
        AppStatus status;
        std::optional<double> remaining;
        std::string line;
    } cases[] = {
        {AppStatus::helperMissing(), std::nullopt, text.tr("status.helperMissing.subtitle")},
        {AppStatus::holding(), std::nullopt, text.tr("status.untilStopped")},
        {AppStatus::holding(), 61.2, text.format("status.remaining", std::string("1:02"))},
        {AppStatus::holding(), 3600.5, text.format("status.remaining", std::string("1:00:01"))},
        {AppStatus::armed(), 100, text.tr("status.armed.subtitle")},
        {AppStatus::idle(), std::nullopt, text.tr("status.idle.subtitle")},
        {AppStatus::ended(SessionEndReason::batteryFloor(19)), std::nullopt,
         text.endReason(SessionEndReason::batteryFloor(19))},
    };
    for (const auto& c : cases) {
        auto inputs = idle();
        inputs.status = c.status;
        inputs.remaining = c.remaining;
        EXPECT_EQ(Content::of(inputs, text).header.subtitle, c.line);
    }
    // The pulse needs both a holding session and reduceMotion being off. Each condition is dropped
    // in turn: first motion is reduced while holding, then the idle baseline is used.
    auto holding = idle();
    holding.status = AppStatus::holding();
    auto header = Content::of(holding, text).header;
    EXPECT_TRUE(header.pulses);
    EXPECT_EQ(header.title, text.tr("status.holding"));
    EXPECT_EQ(header.tint, NamedColor::orange);
    holding.reduceMotion = true;
    EXPECT_FALSE(Content::of(holding, text).header.pulses);
    EXPECT_FALSE(Content::of(idle(), text).header.pulses);
    // A normal end looks idle, a safety stop looks stopped.
    auto ended = idle();
    ended.status = AppStatus::ended(SessionEndReason::timerElapsed());
    EXPECT_EQ(Content::of(ended, text).header.symbol, "moon.zzz.fill");
    ended.status = AppStatus::ended(SessionEndReason::batteryFloor(19));
    EXPECT_EQ(Content::of(ended, text).header.tint, NamedColor::red);
}

TEST(MenuModel, MainControls) {
    const auto& text = english();
    auto inputs = idle();
    auto content = Content::of(inputs, text);
    EXPECT_FALSE(content.keepAwake.on);
    EXPECT_EQ(content.keepAwake.subtitle, text.format("menu.keepAwake.hint", std::string("Alt+Super+L")));
    ASSERT_EQ(content.duration.segments.size(), 6u);
    // Segment values are minutes while text.duration takes seconds, so the 30 minute preset is
    // spoken as duration(1800).
    EXPECT_EQ(content.duration.segments[0], (Content::Segment{30, text.tr("timer.30m"), text.duration(1800)}));
    // Unlimited is the last segment and has the value 0. Its label is just the infinity sign, so
    // it needs a separate accessibility text.
    EXPECT_EQ(content.duration.segments[5], (Content::Segment{0, "\u221E", text.tr("timer.unlimited.a11y")}));
    // The baseline leaves settings alone, so 28800 seconds, or 8 hours, is the default maximum
    // session length. The caption warns that even the unlimited choice ends there.
    EXPECT_EQ(content.unlimitedCaption, text.format("menu.unlimited.maxDuration", text.duration(28800)));

    // The caption needs two things: a maximum length and the unlimited preset being displayed.
    // First the maximum is removed while 0 is still displayed, then a maximum of 3600 is set while
    // the 120 minute preset is displayed. Either way the caption is gone.
    inputs.settings.maxSessionDuration.reset();
    EXPECT_EQ(Content::of(inputs, text).unlimitedCaption, std::nullopt);
    inputs.settings.maxSessionDuration = 3600;
    inputs.displayedTimer = 120;
    EXPECT_EQ(Content::of(inputs, text).unlimitedCaption, std::nullopt);
    inputs.displayedTimer.reset(); // a timed session of a length no preset has
    EXPECT_EQ(Content::of(inputs, text).duration.selected, std::nullopt);

    // The switch stands for a session started by hand. Setting isAutoMode while isActive stays
    // true turns the switch off and the auto mode control on, so the two do not both show as on
    // for one session.
    inputs.isActive = true;
    EXPECT_TRUE(Content::of(inputs, text).keepAwake.on);
    inputs.isAutoMode = true;
    content = Content::of(inputs, text);
    EXPECT_FALSE(content.keepAwake.on);
    EXPECT_TRUE(content.autoMode.on);
}

// Gemini is listed before Claude in the input, but the notice names Claude Code first, so the
// order does not follow the order of insertion. Another copy, a partial install and a broken
// install count as needing attention; installed, invalid and not installed do not.
TEST(MenuModel, HookAttentionNamesAgentsInCatalogOrder) {
    auto inputs = idle();
    inputs.integrations = {{AgentIntegration::gemini, IntegrationStatus::otherCopy("/opt/x")},
                           {AgentIntegration::claude, IntegrationStatus::partial()},
                           {AgentIntegration::codex, IntegrationStatus::installed()},
                           {AgentIntegration::qwen, IntegrationStatus::invalid("bad")},
                           {AgentIntegration::droid, IntegrationStatus::notInstalled()}};
    const auto notice = Content::of(inputs, english()).hookNotice;
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->text, english().format("menu.hooks.attention", std::string("Claude Code, Gemini CLI")));
    inputs.integrations[AgentIntegration::claude] = IntegrationStatus::installed();
    inputs.integrations[AgentIntegration::gemini] = IntegrationStatus::broken();
    EXPECT_EQ(Content::of(inputs, english()).hookNotice->text,
              english().format("menu.hooks.attention", std::string("Gemini CLI")));
    // What is left is two installed integrations, one invalid and one not installed. None of them
    // asks for attention, so the notice disappears instead of showing an empty list.
    inputs.integrations.erase(AgentIntegration::gemini);
    EXPECT_EQ(Content::of(inputs, english()).hookNotice, std::nullopt);
}

// A machine with a battery, running on whatever the snapshot defaults say about power. An empty
// percent means the battery exists but its charge is not known, which differs from having no
// battery.
SystemSnapshot battery(std::optional<std::int64_t> percent) {
    SystemSnapshot snapshot;
    snapshot.hasBattery = true;
    snapshot.batteryPercent = percent;
    return snapshot;
}

// Checks the row of pills and its caption, from battery colours through missing readings to power
// and lid states.
TEST(MenuModel, SafetyPills) {
    const auto& text = english();
    Settings settings;
    settings.batteryFloorPercent = 20;
    // The samples sit on both sides of each colour change for a floor of 20: 26 is green, 25 and
    // 21 are orange, and 20, the floor itself, is already red. An unknown charge gets the neutral
    // secondary colour, not a warning colour.
    const struct {
        std::optional<std::int64_t> percent;
        NamedColor tint;
    } tints[] = {{26, NamedColor::green}, {25, NamedColor::orange}, {21, NamedColor::orange},
                 {20, NamedColor::red},   {12, NamedColor::red},    {std::nullopt, NamedColor::secondary}};
    for (const auto& c : tints) {
        const auto pill = Content::safetyRow(battery(c.percent), settings, text).pills.front();
        // The -1 is just a label in the failure message for the row without a percentage.
        EXPECT_EQ(pill.tint, c.tint) << c.percent.value_or(-1);
        if (c.percent) {
            EXPECT_EQ(pill.text, std::to_string(*c.percent) + " %");
            EXPECT_EQ(pill.accessibility, text.format("menu.battery.a11y", *c.percent, std::int64_t(20)));
        } else {
            EXPECT_EQ(pill.text, "\u2014");
            EXPECT_EQ(pill.accessibility, text.format("menu.battery.a11y.unknown", std::int64_t(20)));
        }
    }

    // Before the first reading: unknown battery, nominal, on battery, no lid text.
    auto row = Content::safetyRow(std::nullopt, settings, text);
    ASSERT_EQ(row.pills.size(), 3u);
    EXPECT_EQ(row.pills[0].symbol, "battery.0percent");
    EXPECT_EQ(row.pills[1], (Content::Pill{"thermometer.low", text.thermal(ThermalLevel::nominal), NamedColor::green,
                                           text.format("menu.thermal.a11y", text.thermal(ThermalLevel::nominal))}));
    EXPECT_EQ(row.pills[2].text, text.tr("menu.onBattery"));
    // The caption joins its parts with a middle dot, the battery floor before the thermal limit.
    EXPECT_EQ(row.caption, text.format("menu.stopsAt", std::int64_t(20)) + " \u00B7 " +
                               text.format("menu.thermalLimit", std::string("hot")));

    // A desktop on AC: no battery pill, only the thermal limit in the caption.
    SystemSnapshot desktop;
    desktop.isOnAC = true;
    desktop.thermal = ThermalLevel::critical;
    // The level read here is critical, yet the caption below still says hot, as it did for the
    // nominal reading. The caption states the configured limit, while the pill's symbol follows
    // the current reading.
    row = Content::safetyRow(desktop, settings, text);
    ASSERT_EQ(row.pills.size(), 2u);
    EXPECT_EQ(row.pills[0].symbol, "thermometer.sun.fill");
    EXPECT_EQ(row.pills[1],
              (Content::Pill{"powerplug.fill", text.tr("menu.ac"), NamedColor::green, text.tr("menu.ac")}));
    EXPECT_EQ(row.caption, text.format("menu.thermalLimit", std::string("hot")));

    // On AC with the charging state unknown the battery draws as charging; draining AC is orange.
    auto laptop = battery(50);
    laptop.isOnAC = true;
    laptop.isDischarging = true;
    laptop.lidClosed = true;
    row = Content::safetyRow(laptop, settings, text);
    EXPECT_EQ(row.pills[0].symbol, "battery.100percent.bolt");
    EXPECT_EQ(row.pills[2].tint, NamedColor::orange);
    EXPECT_EQ(row.pills[2].text, text.tr("menu.acDraining"));
    // Searching backwards from position 0 can match only at the start, so this is a prefix test:
    // the closed lid text comes first in the caption. The rest of the caption is left open.
    EXPECT_EQ(row.caption.rfind(text.tr("menu.lid.closed") + " \u00B7 ", 0), 0u) << row.caption;
    // The charge is still 50 percent. Once charging is known to be false, the symbol changes from
    // the bolt to the one for the level.
    laptop.isCharging = false;
    EXPECT_EQ(Content::safetyRow(laptop, settings, text).pills[0].symbol, "battery.50percent");
}

// Covers the list of agents and processes, from an empty activity to one with processes alone.
TEST(MenuModel, AgentActivityList) {
    const auto& text = english();
    EXPECT_EQ(Content::activityList({}, text), (Content::Activity{text.tr("menu.auto.none"), {}, {}, {}}));
    MenuPresentation::AutoActivity activity;
    // The second row has no project name, so a question mark takes its place and the line reads
    // codex, dot, question mark. The last field selects the working or idle text.
    activity.rows = {{"claude/1", "claude", "api", true}, {"codex/2", "codex", std::nullopt, false}};
    activity.more = 2;
    activity.processes = {"make", "cargo"};
    const auto list = Content::activityList(activity, text);
    EXPECT_EQ(list.none, std::nullopt);
    EXPECT_EQ(list.rows[0],
              (Content::AgentLine{"claude/1", "claude \u00B7 api", text.tr("settings.agents.working"), true}));
    EXPECT_EQ(list.rows[1].text, "codex \u00B7 ?");
    EXPECT_EQ(list.rows[1].state, text.tr("settings.agents.idle"));
    EXPECT_EQ(list.more, text.format("menu.auto.more", std::int64_t(2)));
    EXPECT_EQ(list.processes, text.format("menu.auto.running", std::string("make, cargo")));
    // Processes alone still count as activity, so the "none" text stays away even with no rows. A
    // count of 0 further agents drops the "more" line instead of printing a zero.
    activity.rows.clear();
    activity.more = 0;
    const auto processesOnly = Content::activityList(activity, text);
    EXPECT_EQ(processesOnly.none, std::nullopt);
    EXPECT_EQ(processesOnly.more, std::nullopt);
}

// Alerts keep the order of the warnings, and the issue comes after them. The last field of an
// alert is false for the warning and true for the issue compared here.
TEST(MenuModel, WarningsThenIssueAndFooter) {
    const auto& text = english();
    auto inputs = idle();
    EXPECT_TRUE(Content::of(inputs, text).alerts.empty());
    inputs.warnings = {SessionWarning::batteryUnknown(), SessionWarning::endingSoon(300)};
    inputs.issue = AppIssue::helperUnavailable();
    const auto alerts = Content::of(inputs, text).alerts;
    ASSERT_EQ(alerts.size(), 3u);
    EXPECT_EQ(alerts[0], (Content::Alert{"batteryUnknown", text.warning(SessionWarning::batteryUnknown()), false}));
    EXPECT_EQ(alerts[1].id, "endingSoon");
    EXPECT_EQ(alerts[2], (Content::Alert{"issue", text.tr("issue.helperUnavailable"), true}));

    // The error code reaches the text table by its name, and the helper's message is then placed
    // inside the sentence for the failed operation.
    EXPECT_EQ(Content::issueText(AppIssue::releaseFailed(HelperErrorCode::timeout), text),
              text.format("issue.releaseFailed", text.helperError("timeout")));
    EXPECT_EQ(Content::issueText(AppIssue::floorSyncFailed(HelperErrorCode::internalError), text),
              text.format("issue.floorSyncFailed", text.helperError("internalError")));

    using Action = Content::FooterAction;
    // Reduces the footer to its actions in display order, so the comparisons below check order as
    // well as presence. Looping over the member of a temporary works because binding to a data
    // member keeps the whole content alive; if footer became a function returning a reference, the
    // content would have to be stored in a variable first.
    const auto actions = [&](const MenuInputs& in) {
        std::vector<Action> list;
        for (const auto& button : Content::of(in, text).footer) list.push_back(button.action);
        return list;
    };
    EXPECT_EQ(actions(inputs), (std::vector{Action::settings, Action::history, Action::quit}));
    // Turning the updater on adds its button before quit, so quit stays last.
    inputs.hasUpdater = true;
    EXPECT_EQ(actions(inputs), (std::vector{Action::settings, Action::history, Action::checkForUpdates, Action::quit}));
}

// Guards the way from raw numbers and stored values to presets. Values that are not presets are
// refused, not rounded to the nearest one.
TEST(QuickTimer, AcceptsExactlyThePresets) {
    EXPECT_EQ(quickTimerPresets(), (std::vector<std::int64_t>{30, 60, 120, 240, 480, 0}));
    for (const auto preset : allQuickTimers) EXPECT_EQ(quickTimer(rawValue(preset)), preset);
    for (const std::int64_t raw : {45, -30, 1, 1440}) EXPECT_EQ(quickTimer(raw), std::nullopt) << raw;
    // Unlimited has the raw value 0 but yields no start length, so a caller does not start a
    // session of zero minutes.
    EXPECT_EQ(startMinutes(QuickTimer::unlimited), std::nullopt);
    defaults::InMemoryUserDefaults stored;
    EXPECT_EQ(storedQuickTimerPreset(stored), QuickTimer::unlimited);
    // The stored value must be an integer and also a preset. 120 passes; 45 is an integer but no
    // preset; the string "60" and the floating point 60.0 have the wrong type although they look
    // like a valid preset. The last three fall back to unlimited, as does the empty store above.
    for (const auto& [value, preset] : std::vector<std::pair<json::Value, QuickTimer>>{{120, QuickTimer::h2},
                                                                                       {45, QuickTimer::unlimited},
                                                                                       {"60", QuickTimer::unlimited},
                                                                                       {60.0, QuickTimer::unlimited}}) {
        stored.set(quickTimerKey, value);
        EXPECT_EQ(storedQuickTimerPreset(stored), preset) << value.dump();
    }
}

// The popover over a live controller: what it reads, and what its controls start.
class MenuOverController : public testing::ViewFixture {
protected:
    // Labels of the screens requested, in call order, so a test can compare the whole sequence at
    // once.
    std::vector<std::string> opened;
    std::unique_ptr<MenuActionsModel> actions;

    // The controller and setup are dereferenced while the actions are built, so the views and the
    // helper state must be prepared first. The navigation callbacks capture this and merely record
    // a label. checkForUpdates is left empty on purpose for the footer test, which expects that
    // button to do nothing then.
    void SetUp() override {
        makeViews();
        refreshHelper();
        actions = std::make_unique<MenuActionsModel>(
            *controller, *setup, defaults,
            MenuNavigation{.showSettings =
                               [this](std::optional<SettingsTab> tab) {
                                   // An empty tab compares unequal to automatic, so opening
                                   // settings without a tab is recorded as plain "settings".
                                   opened.push_back(tab == SettingsTab::automatic ? "settings:auto" : "settings");
                               },
                           .showHistory = [this] { opened.push_back("history"); },
                           .showOnboarding = [this] { opened.push_back("onboarding"); },
                           .checkForUpdates = {},
                           .quit = [this] { opened.push_back("quit"); }});
    }
    // Builds the inputs anew on each call, so tests must call it again after an action to see its
    // effect.
    MenuInputs read() { return MenuInputs::read(*controller, *setup, defaults, now(), false, false); }
    // Converts the remaining seconds to minutes, and gives -1 when the controller reports no
    // remaining time. The tests compare the result with whole presets, which needs now() to stand
    // still between the start and the check.
    double plannedMinutes() {
        const auto remaining = controller->remaining(now());
        return remaining ? *remaining / 60 : -1;
    }
};

// Follows one stored preset through the switch, then through the picker while the session runs.
// Each action is followed by running the pending work on main before the controller is checked.
TEST_F(MenuOverController, SwitchStartsTheStoredPresetAndPickerRestartsARunningSession) {
    defaults.set(quickTimerKey, 120);
    EXPECT_EQ(read().displayedTimer, 120);
    actions->keepAwakeChanged(true);
    main.runPending();
    EXPECT_TRUE(controller->isActive());
    EXPECT_DOUBLE_EQ(plannedMinutes(), 120);
    EXPECT_EQ(read().displayedTimer, 120);
    EXPECT_TRUE(Content::of(read(), english()).keepAwake.on);

    // The pick does two things: it stores 30 and replaces the running 120 minute session. The full
    // 30 minutes remain afterwards.
    actions->durationPicked(30); // restarts from now
    main.runPending();
    EXPECT_EQ(defaults.object(quickTimerKey), json::Value(30));
    EXPECT_DOUBLE_EQ(plannedMinutes(), 30);
    actions->durationPicked(std::nullopt); // no selection: ignored
    EXPECT_EQ(defaults.object(quickTimerKey), json::Value(30));

    actions->keepAwakeChanged(false);
    main.runPending();
    EXPECT_FALSE(controller->isActive());
}

// Starts from a stored 45, which is no preset and therefore displays as 0. The switch then starts
// a session without a timer, and the auto mode steps show that a pick can be stored without
// touching the running session.
TEST_F(MenuOverController, UnacceptedStoredValueStartsManualAndAutoSessionOnlyStoresPicks) {
    defaults.set(quickTimerKey, 45);
    EXPECT_EQ(read().displayedTimer, 0);
    actions->keepAwakeChanged(true);
    main.runPending();
    EXPECT_TRUE(controller->isActive());
    EXPECT_EQ(read().displayedTimer, 0) << "a manual session shows the unlimited preset";

    actions->autoModeChanged();
    main.runPending();
    ASSERT_TRUE(controller->isAutoMode());
    EXPECT_FALSE(Content::of(read(), english()).keepAwake.on);
    // The pick changes the stored preset to 60 and leaves auto mode running. The value takes
    // effect when the switch is turned on below, which gives 60 planned minutes.
    actions->durationPicked(60);
    main.runPending();
    EXPECT_TRUE(controller->isAutoMode()) << "a pick in auto mode starts nothing";
    EXPECT_EQ(defaults.object(quickTimerKey), json::Value(60));
    actions->keepAwakeChanged(true); // gives way to a timed session with the stored preset
    main.runPending();
    EXPECT_FALSE(controller->isAutoMode());
    EXPECT_DOUBLE_EQ(plannedMinutes(), 60);
}

// Six calls leave five labels, because the update button has no callback here. Repairing hooks
// opens settings on the automatic tab, whereas the footer's settings button names no such tab.
TEST_F(MenuOverController, NavigationAndPreviewOverride) {
    actions->repairHooks();
    actions->footer(Content::FooterAction::settings);
    actions->footer(Content::FooterAction::history);
    actions->footer(Content::FooterAction::checkForUpdates); // none configured: nothing
    actions->footer(Content::FooterAction::quit);
    actions->showOnboarding();
    EXPECT_EQ(opened, (std::vector<std::string>{"settings:auto", "settings", "history", "quit", "onboarding"}));

    EXPECT_TRUE(read().displayedHelper.is<HelperInstallState::Current>());
    // This defaults key replaces the helper state that the views display. The value "update"
    // yields an available update from 0.0.9, and the header notice follows from it just as it
    // would from a real state.
    defaults.set("LumivalePreviewHelperState", "update");
    EXPECT_EQ(read().displayedHelper, HelperInstallState(HelperInstallState::UpdateAvailable{"0.0.9"}));
    EXPECT_EQ(Content::of(read(), english()).helperNotice->action, HelperSetupAction::update);
    // The primary action is derived from the displayed state as well, so a previewed missing
    // helper offers install.
    defaults.set("LumivalePreviewHelperState", "missing");
    EXPECT_EQ(read().primaryAction, HelperSetupAction::install);
    // A value that is not recognised is ignored, and the real state, Current, shows again.
    defaults.set("LumivalePreviewHelperState", "other");
    EXPECT_TRUE(read().displayedHelper.is<HelperInstallState::Current>());
    EXPECT_TRUE(std::holds_alternative<AppStatus::Idle>(read().status.value)) << "the preview changes only the views";
}

} // namespace
} // namespace lumivale::app
