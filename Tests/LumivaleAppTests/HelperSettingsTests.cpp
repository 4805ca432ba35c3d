/*
 * Checks how HelperSettingsModel::of turns a set of inputs into the content of the helper
 * settings, with no helper process and no installer run. Each test fills HelperSettingsInputs by
 * hand, calls of, and compares the result mostly with texts looked up in the English catalogue.
 * Two inputs describe the helper side by side: facts.helper supplies the detail rows, while
 * facts.displayed decides the state's text and tint. Where a test changes its inputs step by step,
 * earlier changes stay in force, and the content has to be computed again after each.
 */
#include "ViewFixture.h"

#include "LumivaleApp/HelperSetup/HelperSettingsModel.h"
#include "LumivaleCore/Version.h"

#include <gtest/gtest.h>

namespace lumivale::app {
namespace {

using testing::english;
using Action = HelperSetupAction;
using State = HelperInstallState;

// Fields not set here keep their defaults, and the first test relies on them: its second row reads
// "no", and neither a last action nor an emergency is shown.
HelperStatus answering() {
    HelperStatus status;
    status.helperVersion = "1.0.0";
    status.protocolVersion = 4;
    status.emergencyFloorPercent = 8;
    status.leases = {{"app", "app: timer", Date{}, 10}, {"cli.77", "cli: make", Date{}, 77}};
    return status;
}

TEST(HelperSettingsModel, StatusRowsWhileTheHelperAnswers) {
    const auto& text = english();
    auto status = answering();
    HelperSettingsInputs inputs{
        .facts = {.helper = HelperReachability::reachable(status), .displayed = State::Current{"1.0.0"}}};
    auto content = HelperSettingsModel::of(inputs, text);
    ASSERT_EQ(content.details.size(), 4u);
    EXPECT_EQ(content.details[0].value, "1.0.0 \u00B7 v4");
    EXPECT_EQ(content.details[1].value, text.tr("common.no"));
    // Leases appear by their descriptions, joined in order; identifiers such as cli.77 stay out of
    // the row.
    EXPECT_EQ(content.details[2].value, "app: timer, cli: make");
    EXPECT_EQ(content.details[3].value, "8 %");
    EXPECT_EQ(content.lastAction, std::nullopt);
    EXPECT_EQ(content.emergencyActive, std::nullopt);
    EXPECT_EQ(content.stateTint, NamedColor::green);

    status.leases.clear();
    status.emergencyActive = true;
    status.sleepDisabled = true;
    // The false is the action's success, which puts the cross at the end of the row; once it is
    // turned to true further down, the cross must be gone.
    status.lastAction = HelperStatus::LastAction{"forceSleep", Date{1767225600}, false, std::nullopt};
    inputs.facts.helper = HelperReachability::reachable(status);
    content = HelperSettingsModel::of(inputs, text);
    EXPECT_EQ(content.details[1].value, text.tr("common.yes"));
    EXPECT_EQ(content.details[2].value, text.tr("settings.helper.leases.none"));
    EXPECT_EQ(content.emergencyActive, text.tr("settings.helper.emergencyActive"));
    ASSERT_TRUE(content.lastAction);
    EXPECT_EQ(content.lastAction->value,
              text.helperAction(*status.lastAction) + " \u00B7 " + text.dateTime(Date{1767225600}) + " \u2717");
    status.lastAction->succeeded = true;
    inputs.facts.helper = HelperReachability::reachable(status);
    EXPECT_EQ(HelperSettingsModel::of(inputs, text).lastAction->value.find("\u2717"), std::string::npos);

    // The displayed state is still Current 1.0.0 here, yet the rows and the last action go: they
    // depend on an answer from the helper, not on the state shown.
    for (const auto& unreachable :
         {HelperReachability::missing(), HelperReachability::unknown(), HelperReachability::incompatible(),
          HelperReachability::failed(HelperErrorCode::timeout)}) {
        inputs.facts.helper = unreachable;
        content = HelperSettingsModel::of(inputs, text);
        EXPECT_TRUE(content.details.empty());
        EXPECT_EQ(content.lastAction, std::nullopt);
    }
}

TEST(HelperSettingsModel, StateTextAndLook) {
    const auto& text = english();
    const struct {
        State state;
        std::string text;
        NamedColor tint;
    } cases[] = {
        {State::Current{"1"}, text.tr("helper.state.reachable"), NamedColor::green},
        {State::UpdateAvailable{"0.9"}, text.format("helper.state.updateAvailable", std::string("0.9")),
         NamedColor::blue},
        {State::Malfunctioning{HelperErrorCode::notPrivileged},
         text.format("helper.state.failed", text.helperError("notPrivileged")), NamedColor::orange},
        {State::Checking{}, text.tr("helper.state.unknown"), NamedColor::secondary},
        {State::NotInstalled{}, text.tr("helper.state.missing"), NamedColor::orange},
        {State::UpdateRequired{}, text.tr("helper.state.incompatible"), NamedColor::orange},
    };
    for (const auto& c : cases) {
        // The helper stays unknown for all six states, so text and tint can only come from the
        // displayed one.
        const auto content =
            HelperSettingsModel::of({.facts = {.helper = HelperReachability::unknown(), .displayed = c.state}}, text);
        EXPECT_EQ(content.state.value, c.text);
        EXPECT_EQ(content.stateTint, c.tint) << c.text;
    }
}

TEST(HelperSettingsModel, InstallationActionsByState) {
    const auto& text = english();
    // The "current" and "legacy present" rows share one state and differ only in the action
    // offered. Where malfunctioning makes repair the primary action, it is not repeated among the
    // others; "not installed" and "checking" leave the others empty.
    const struct {
        const char* name;
        State state;
        std::optional<Action> primary;
        std::vector<Action> others;
    } cases[] = {
        {"current", State::Current{"1"}, std::nullopt, {Action::repair, Action::uninstall}},
        {"legacy present", State::Current{"1"}, Action::replaceLegacy, {Action::repair, Action::uninstall}},
        {"malfunctioning", State::Malfunctioning{HelperErrorCode::internalError}, Action::repair, {Action::uninstall}},
        {"update available", State::UpdateAvailable{"0.9"}, Action::update, {Action::repair, Action::uninstall}},
        {"update required", State::UpdateRequired{}, Action::update, {Action::repair, Action::uninstall}},
        {"not installed", State::NotInstalled{}, Action::install, {}},
        {"checking", State::Checking{}, std::nullopt, {}},
    };
    for (const auto& c : cases) {
        // The primary action is handed in as offered and expected back unchanged; the other
        // actions are for the model to work out.
        const auto content = HelperSettingsModel::of({.facts = {.helper = HelperReachability::unknown(),
                                                                .displayed = c.state,
                                                                .installerAvailable = true,
                                                                .offered = c.primary}},
                                                     text);
        ASSERT_TRUE(content.installer) << c.name;
        EXPECT_EQ(content.manual, std::nullopt) << c.name;
        EXPECT_EQ(content.installer->primary, c.primary) << c.name;
        EXPECT_EQ(content.installer->others, c.others) << c.name;
    }
}

TEST(HelperSettingsModel, NoticesHintsAndTheManualRoute) {
    const auto& text = english();
    // A legacy helper and an available update are both present at first, and the legacy notice
    // wins; the update's notice, naming 0.9 and the core's own version, appears once the flag is
    // cleared.
    HelperSettingsInputs inputs{.facts = {.helper = HelperReachability::unknown(),
                                          .displayed = State::UpdateAvailable{"0.9"},
                                          .installerAvailable = true,
                                          .legacyHelperInstalled = true}};
    EXPECT_EQ(HelperSettingsModel::of(inputs, text).installer->notice, text.tr("setup.legacy.text"));
    inputs.facts.legacyHelperInstalled = false;
    EXPECT_EQ(HelperSettingsModel::of(inputs, text).installer->notice,
              text.format("setup.updateAvailable", std::string("0.9"), std::string(LumivaleCore::version)));
    inputs.facts.displayed = State::UpdateRequired{};
    EXPECT_EQ(HelperSettingsModel::of(inputs, text).installer->notice, text.tr("setup.updateRequired"));
    inputs.facts.displayed = State::Current{"1.0.0"};
    auto content = HelperSettingsModel::of(inputs, text);
    EXPECT_EQ(content.installer->notice, std::nullopt);
    // Without system approval the hint is two texts joined by a space; with it, a single other
    // text replaces both.
    EXPECT_EQ(content.installer->hint, text.tr("setup.auth.hint") + " " + text.tr("setup.devNote"));
    inputs.facts.usesSystemApproval = true;
    EXPECT_EQ(HelperSettingsModel::of(inputs, text).installer->hint, text.tr("setup.auth.hint.system"));
    inputs.facts.actionRunning = true;
    EXPECT_FALSE(HelperSettingsModel::of(inputs, text).refreshEnabled);

    // With no installer its whole section is gone, although the approval and running flags set
    // above still hold, and the manual route takes its place. The command is passed on exactly as
    // given, the quotes and the space in the path included.
    inputs.facts.installerAvailable = false;
    inputs.installCommand = "sudo '/opt/my apps/install.sh' /usr/libexec/h";
    content = HelperSettingsModel::of(inputs, text);
    EXPECT_EQ(content.installer, std::nullopt) << "no feedback and no hint without an installer";
    EXPECT_EQ(content.manual, (HelperSettingsModel::Manual{text.tr("setup.error.unavailable"), inputs.installCommand}));
    EXPECT_EQ(content.onboardingButton, text.tr("settings.helper.showOnboarding"));
}

} // namespace
} // namespace lumivale::app
