/*
 * Checks onboarding on two levels. The first tests hand fixed inputs to OnboardingWelcome::of,
 * stepAfterPhaseChange and LaunchAtLoginChoice::change and compare what comes back, with no window
 * involved. The last two build a real OnboardingView on the fixture's controller and setup model,
 * where a change of the setup phase has to reach the view. Those tests depend on order: the
 * gateway's answer is set before the helper is refreshed or the install finishes, and it matters
 * whether the view exists before the phase changes.
 */
#include "ViewFixture.h"

#include "LumivaleApp/Onboarding/OnboardingModel.h"
#include "LumivaleApp/Onboarding/OnboardingView.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <stdexcept>

namespace lumivale::app {
namespace {

using testing::english;
using Block = OnboardingWelcome::Block;
using Footer = OnboardingWelcome::Footer;
using State = HelperInstallState;
using Phase = HelperSetupModel::Phase;

// The version equals the one in State::Current{"1.0.0"}, so those rows describe one consistent
// helper. The "older helper" row reuses this status, and its 0.9 appears only in the install
// state.
HelperReachability reachable() {
    HelperStatus status;
    status.helperVersion = "1.0.0";
    status.protocolVersion = 4;
    return HelperReachability::reachable(status);
}

TEST(OnboardingWelcome, HelperBlockAndFooterByState) {
    const auto& text = english();
    // The checks after the loop pick rows by position (0, 1, 6 and 7), so a new row belongs at the
    // end, or those indexes have to move with it.
    const struct {
        const char* name;
        OnboardingInputs inputs;
        Block block;
        // Only the rows with Block::action carry a text here; for a badge, the progress or the
        // unavailable block the explanation is empty.
        std::string explanation;
        // The footer follows reachability alone in these rows: next where the helper is reachable,
        // later where it is missing, incompatible or unknown, whatever the block shows.
        Footer footer;
    } cases[] = {
        {"not installed",
         {HelperReachability::missing(), State::NotInstalled{}, true, false, false, false, HelperSetupAction::install},
         Block::action,
         text.tr("onboarding.install.text"),
         Footer::later},
        {"current",
         {reachable(), State::Current{"1.0.0"}, true, false, false, false, std::nullopt},
         Block::badge,
         "",
         Footer::next},
        {"older helper",
         {reachable(), State::UpdateAvailable{"0.9"}, true, false, false, false, HelperSetupAction::update},
         Block::action,
         text.tr("onboarding.install.text"),
         Footer::next},
        {"incompatible",
         {HelperReachability::incompatible(), State::UpdateRequired{}, true, false, false, false,
          HelperSetupAction::update},
         Block::action,
         text.tr("setup.updateRequired"),
         Footer::later},
        {"legacy",
         {reachable(), State::Current{"1.0.0"}, true, true, false, false, HelperSetupAction::replaceLegacy},
         Block::action,
         text.tr("setup.legacy.text"),
         Footer::next},
        {"unknown",
         {HelperReachability::unknown(), State::Checking{}, true, false, false, false, std::nullopt},
         Block::progress,
         "",
         Footer::later},
        {"no installer, missing",
         {HelperReachability::missing(), State::NotInstalled{}, false, false, false, false, HelperSetupAction::install},
         Block::unavailable,
         "",
         Footer::later},
        {"no installer, incompatible",
         {HelperReachability::incompatible(), State::UpdateRequired{}, false, false, false, false,
          HelperSetupAction::update},
         Block::badge,
         "",
         Footer::later},
    };
    for (const auto& c : cases) {
        const auto welcome = OnboardingWelcome::of(c.inputs, text);
        EXPECT_EQ(welcome.block, c.block) << c.name;
        EXPECT_EQ(welcome.explanation, c.explanation) << c.name;
        EXPECT_EQ(welcome.footer, c.footer) << c.name;
    }
    // An installed helper that does not answer: an orange "missing" badge.
    const auto badge = OnboardingWelcome::of(cases[7].inputs, text);
    EXPECT_EQ(badge.badgeText, text.tr("helper.state.missing"));
    EXPECT_EQ(badge.badgeTint, NamedColor::orange);
    EXPECT_EQ(OnboardingWelcome::of(cases[1].inputs, text).badgeText, text.tr("helper.state.reachable"));
    EXPECT_EQ(OnboardingWelcome::of(cases[1].inputs, text).badgeSymbol, "checkmark.circle.fill");

    // Without an installer the block shows only a text: it must not announce a command to run.
    for (const char* language : {"en", "cs"}) {
        // Each language gets its own localizer, because a trailing colon in one translation would
        // not show up in a test of the other.
        const Localizer localized(language, language, embeddedStringCatalog(language), "UTC");
        const auto unavailable = OnboardingWelcome::of(cases[6].inputs, localized).unavailableText;
        EXPECT_EQ(unavailable, localized.tr("setup.error.unavailable"));
        EXPECT_FALSE(unavailable.ends_with(':')) << language << ": " << unavailable;
    }

    // A copy of the "not installed" row, changed in two steps. The running action alone disables
    // the footer; system approval is then added while the action still runs, and that combination
    // gives the hint.
    auto running = cases[0].inputs;
    running.actionRunning = true;
    EXPECT_FALSE(OnboardingWelcome::of(running, text).footerEnabled);
    running.usesSystemApproval = true;
    EXPECT_EQ(OnboardingWelcome::of(running, text).hint, text.tr("setup.auth.hint.system"));
}

TEST(OnboardingStep, MovesOnOnlyAfterASuccessfulInstallUpdateOrRepair) {
    using A = HelperSetupAction;
    // These three end with a helper in place, so the welcome step has nothing left to ask for.
    for (const auto action : {A::install, A::update, A::repair})
        EXPECT_EQ(stepAfterPhaseChange(OnboardingStep::welcome, Phase{Phase::Succeeded{action}}),
                  OnboardingStep::ready);
    // A success is not enough by itself: after these two actions the step stays where it was.
    for (const auto action : {A::uninstall, A::replaceLegacy})
        EXPECT_EQ(stepAfterPhaseChange(OnboardingStep::welcome, Phase{Phase::Succeeded{action}}),
                  OnboardingStep::welcome);
    EXPECT_EQ(stepAfterPhaseChange(OnboardingStep::welcome, Phase{Phase::Failed{A::install, "m", ""}}),
              OnboardingStep::welcome);
    // The step does not fall back either: an install that starts while ready is showing leaves it
    // at ready.
    EXPECT_EQ(stepAfterPhaseChange(OnboardingStep::ready, Phase{Phase::Running{A::install}}), OnboardingStep::ready);
}

TEST(LaunchAtLoginChoice, ShowsWhatTheSystemReportsAndTheRefusal) {
    bool enabled = false;
    // Throws without touching enabled, as a system that refuses the change would.
    const auto refuse = [](bool) { throw LaunchAtLoginError("Failed to write the entry: Permission denied"); };
    // The third argument reads the state back. Although true was asked for, on comes out false
    // because enabled never changed, and the exception's text becomes the error.
    auto choice = LaunchAtLoginChoice::change(true, refuse, [&] { return enabled; });
    EXPECT_FALSE(choice.on);
    EXPECT_EQ(choice.error, "Failed to write the entry: Permission denied");
    // This time the setter writes enabled, so reading it back gives true, and the result carries
    // no error from the refused attempt.
    choice = LaunchAtLoginChoice::change(
        true, [&](bool on) { enabled = on; }, [&] { return enabled; });
    EXPECT_TRUE(choice.on);
    EXPECT_EQ(choice.error, std::nullopt);
}

// The trailing underscore keeps the fixture's name apart from the OnboardingView widget that its
// tests build.
class OnboardingView_ : public testing::ViewFixture {};

TEST_F(OnboardingView_, AVerifiedInstallMovesToReadyAndLaterIsDisabledMeanwhile) {
    // Has to come before refreshHelper(), which reads the gateway: this failure is what makes the
    // helper count as missing.
    gateway->failAll(HelperErrorCode::connectionFailed);
    makeViews();
    refreshHelper();
    ASSERT_TRUE(controller->helper().isMissing());
    int done = 0;
    OnboardingView view(*controller, *setup, texts,
                        {.launchAtLogin = nullptr, .defaults = &defaults, .onDone = [&] { ++done; }});
    EXPECT_EQ(view.welcome().block, Block::action);
    EXPECT_EQ(view.welcome().footer, Footer::later);

    // With a run of five seconds the install is still under way after runPending(), which leaves a
    // moment to see the footer disabled.
    installer->runSeconds = 5;
    auto install = setup->perform(HelperSetupAction::install);
    main.runPending();
    view.refresh();
    EXPECT_FALSE(view.welcome().footerEnabled);
    gateway->succeedAll(); // the installed helper answers
    // Ten seconds outlast the five of the run, so the phase can get as far as Succeeded.
    main.advance(10);
    ASSERT_EQ(setup->phase(), Phase{Phase::Succeeded{HelperSetupAction::install}});
    // No refresh() was called since the install ended: the view took the new phase from the model
    // by itself.
    EXPECT_EQ(view.step(), OnboardingStep::ready);
}

TEST_F(OnboardingView_, OpeningOnAnEarlierSuccessStaysOnWelcome) {
    makeViews();
    refreshHelper();
    // The repair ends before the view exists. The same success would move an open view to ready,
    // so this shows that the view acts on a change of phase and not on the phase it finds when it
    // is built.
    run(setup->perform(HelperSetupAction::repair));
    ASSERT_EQ(setup->phase(), Phase{Phase::Succeeded{HelperSetupAction::repair}});
    OnboardingView view(*controller, *setup, texts, {.launchAtLogin = nullptr, .defaults = &defaults, .onDone = {}});
    EXPECT_EQ(view.step(), OnboardingStep::welcome);
    EXPECT_EQ(view.welcome().footer, Footer::next);
}

} // namespace
} // namespace lumivale::app
