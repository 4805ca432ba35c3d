/*
 * Checks how the helper's reachability becomes an install state, and how the setup model carries
 * an action through its phases. The model gets fakes for everything it depends on: an installer
 * with a scripted outcome, a queue of reachability reads and a sleep on a manual clock. A test
 * starts an action, moves the clock and then compares the phase with the number of reads, sleeps
 * and runs. No real time passes, so timeouts of many seconds are checked at once.
 */
#include "LumivaleAppKit/HelperInstallation/HelperSetupModel.h"

#include "LumivaleController/Async/Sleep.h"
#include "LumivaleController/Testing/EnglishText.h"
#include "LumivaleXPC/HelperProtocol.h"
#include "Platform/SystemLog/CapturingLogSink.h"
#include "Platform/Timers/ManualTimerService.h"

#include <gtest/gtest.h>

#include <deque>

namespace lumivale {
namespace {

using Phase = HelperSetupModel::Phase;
using Action = HelperSetupAction;

HelperStatus statusWith(std::int64_t protocolVersion, std::string helperVersion) {
    HelperStatus status;
    status.protocolVersion = protocolVersion;
    status.helperVersion = std::move(helperVersion);
    return status;
}

// The application here is 1.2.0 and protocol 4 is the one that fits it. Versions are compared
// exactly, so a trailing space or "-RC" already means an update is available. Protocol 3 still
// works but is offered an update, with the protocol added to the label ("1.2.0 · v3"), while 2 and
// 5 require one even though the version text is equal.
TEST(HelperInstallState, FromReachabilityAndTheApplicationsVersion) {
    const std::string app = "1.2.0";
    const struct {
        HelperReachability reachability;
        HelperInstallState expected;
    } cases[] = {
        {HelperReachability::failed(HelperErrorCode::internalError),
         HelperInstallState::Malfunctioning{HelperErrorCode::internalError}},
        {HelperReachability::unknown(), HelperInstallState::Checking{}},
        {HelperReachability::missing(), HelperInstallState::NotInstalled{}},
        {HelperReachability::incompatible(), HelperInstallState::UpdateRequired{}},
        {HelperReachability::reachable(statusWith(4, "1.2.0")), HelperInstallState::Current{"1.2.0"}},
        {HelperReachability::reachable(statusWith(4, "1.2.0 ")), HelperInstallState::UpdateAvailable{"1.2.0 "}},
        {HelperReachability::reachable(statusWith(4, "1.2.0-RC")), HelperInstallState::UpdateAvailable{"1.2.0-RC"}},
        {HelperReachability::reachable(statusWith(3, "1.2.0")), HelperInstallState::UpdateAvailable{"1.2.0 \u00B7 v3"}},
        {HelperReachability::reachable(statusWith(5, "1.2.0")), HelperInstallState::UpdateRequired{}},
        {HelperReachability::reachable(statusWith(2, "1.2.0")), HelperInstallState::UpdateRequired{}},
    };
    for (const auto& c : cases) EXPECT_EQ(HelperInstallState(c.reachability, app), c.expected);

    EXPECT_EQ(HelperInstallState(HelperInstallState::NotInstalled{}).primaryAction(), Action::install);
    EXPECT_EQ(HelperInstallState(HelperInstallState::Malfunctioning{}).primaryAction(), Action::repair);
    EXPECT_EQ(HelperInstallState(HelperInstallState::UpdateRequired{}).primaryAction(), Action::update);
    // A current helper offers no action, which is an empty optional and not a default action.
    EXPECT_EQ(HelperInstallState(HelperInstallState::Current{"1"}).primaryAction(), std::nullopt);
    EXPECT_FALSE(HelperInstallState(HelperInstallState::Checking{}).isInstalled());
    // A helper that is too old or too new to talk to still counts as installed.
    EXPECT_TRUE(HelperInstallState(HelperInstallState::UpdateRequired{}).isInstalled());
}

TEST(HelperSetupAction, RawValuesRoundTrip) {
    for (const auto action : allHelperSetupActions) EXPECT_EQ(helperSetupAction(rawValue(action)), action);
    // The lookup needs the exact raw value, and anything else gives nullopt.
    EXPECT_EQ(helperSetupAction("Install"), std::nullopt);
}

// Keeps the result of a bool task for later inspection. The optional has to outlive the coroutine,
// which writes through the pointer when the task ends.
async::Task<> store(async::Task<bool> task, std::optional<bool>* result) { *result = co_await task; }

// Returns the outcome the test has set and lists the actions it was asked to run. It keeps a
// reference to the executor, which therefore has to outlive it.
class FakeInstaller final : public PrivilegedInstaller {
public:
    explicit FakeInstaller(timers::MainExecutor& main) : main_(main) {}

    bool available = true;
    bool silentUpdates = false;
    bool legacyReplacement = false;
    PrivilegedRunOutcome outcome = PrivilegedRunOutcome::succeeded("ok");
    // With 0 the run finishes without suspending. A positive value keeps it under way until the
    // test has advanced the clock that far.
    double runSeconds = 0;
    std::vector<Action> runs;

    bool isAvailable() const override { return available; }
    bool updatesWithoutPrompt() const override { return silentUpdates; }
    bool supportsLegacyReplacement() const override { return legacyReplacement; }
    async::Task<PrivilegedRunOutcome> run(Action action) override {
        // Recorded before the sleep, so a run that is still under way is already listed.
        runs.push_back(action);
        if (runSeconds > 0) co_await async::sleep(main_, runSeconds);
        co_return PrivilegedRunOutcome(outcome); // a copy: co_return of an lvalue moves from it
    }

private:
    timers::MainExecutor& main_;
};

class HelperSetupModelTest : public ::testing::Test {
protected:
    static constexpr const char* appVersion = "1.2.0";

    // Starts at 0, so now() equals the sum of the advances. Declared first and so destroyed last,
    // after the installer and the model that use it.
    timers::ManualTimerService main{0};
    std::shared_ptr<FakeInstaller> installer = std::make_shared<FakeInstaller>(main);
    std::deque<HelperReachability> reads; // the last one repeats
    int refreshes = 0;
    int sleeps = 0;
    std::vector<Action> willRun;
    bool legacyFiles = false;
    std::unique_ptr<HelperSetupModel> model;

    // Builds a new model in place of the previous one. The counters and queues belong to the
    // fixture and are not reset here, so a test that makes a second model clears them itself.
    HelperSetupModel& make(int verifyAttempts = 20, int approvalAttempts = 300) {
        model = std::make_unique<HelperSetupModel>(HelperSetupModel::Dependencies{
            .installer = installer,
            .refresh = [this]() -> async::Task<HelperReachability> {
                ++refreshes;
                // With nothing queued the helper reads as missing. Otherwise the front is taken
                // and removed only while others follow: {missing, current} gives missing, current,
                // current and so on.
                HelperReachability read = reads.empty() ? HelperReachability::missing() : reads.front();
                if (reads.size() > 1) reads.pop_front();
                co_return read;
            },
            .sleep = [this](double seconds) -> async::Task<void> {
                // Counted when the wait begins. The wait itself ends only when a test advances the
                // clock.
                ++sleeps;
                co_await async::sleep(main, seconds);
            },
            .verifyAttempts = verifyAttempts,
            .approvalAttempts = approvalAttempts,
            .willRun = [this](Action action) -> async::Task<void> {
                willRun.push_back(action);
                co_return;
            },
            .legacyHelperInstalled = [this] { return legacyFiles; },
            .appVersion = appVersion,
            .logSink = std::make_shared<CapturingLogSink>(),
            .text = doubles::englishText(),
        });
        return *model;
    }

    // Protocol 4 with the application's own version, the one combination that the model takes for
    // an up-to-date helper.
    static HelperReachability current() { return HelperReachability::reachable(statusWith(4, appVersion)); }
};

TEST_F(HelperSetupModelTest, SuccessfulInstallIsVerifiedOnTheFirstReadWithoutWaiting) {
    reads = {current()};
    auto task = make().perform(Action::install);
    // Runs what is due without moving the clock, so a task that is ready afterwards cannot have
    // waited.
    main.runPending();
    ASSERT_TRUE(task.isReady());
    EXPECT_EQ(model->phase(), Phase{Phase::Succeeded{Action::install}});
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(sleeps, 0);
    EXPECT_EQ(willRun, std::vector<Action>{Action::install});
}

TEST_F(HelperSetupModelTest, AHelperThatNeverAnswersFailsAfterTheVerifyAttemptsWithTheInstallersOutput) {
    // The installer reports success, yet the action fails because no read ever finds the helper.
    // Its output is kept as the details of the failure.
    installer->outcome = PrivilegedRunOutcome::succeeded("script said hi");
    reads = {HelperReachability::missing()};
    auto task = make(20).perform(Action::install);
    main.advance(60);
    ASSERT_TRUE(task.isReady());
    EXPECT_EQ(refreshes, 20);
    // Sleeps fall between reads and not after the last one, so 20 reads need 19.
    EXPECT_EQ(sleeps, 19);
    EXPECT_DOUBLE_EQ(main.now(), 60); // advanced fully; the waits took 19 × 0.5 s of it
    EXPECT_EQ(model->phase(), (Phase{Phase::Failed{Action::install, doubles::englishText().tr("setup.error.noResponse"),
                                                   "script said hi"}}));
}

TEST_F(HelperSetupModelTest, UninstallConfirmsOnlyWhenNotInstalled) {
    // Neither an unknown state nor an error proves that the helper is gone. Only the third read,
    // missing, confirms the removal, hence three refreshes.
    reads = {HelperReachability::unknown(), HelperReachability::failed(HelperErrorCode::internalError),
             HelperReachability::missing()};
    auto confirmed = make().perform(Action::uninstall);
    main.advance(5);
    EXPECT_EQ(model->phase(), Phase{Phase::Succeeded{Action::uninstall}});
    EXPECT_EQ(refreshes, 3);

    // The helper keeps answering, so all three allowed reads are used and the action fails. The
    // "ok" in the expected phase is the fake installer's default output.
    reads = {current()};
    refreshes = 0;
    auto stillThere = make(3).perform(Action::uninstall);
    main.advance(5);
    EXPECT_EQ(model->phase(),
              (Phase{Phase::Failed{Action::uninstall, doubles::englishText().tr("setup.error.stillRunning"), "ok"}}));
    EXPECT_EQ(refreshes, 3);
}

TEST_F(HelperSetupModelTest, AttemptCountsBelowOneMeanOneReadAndNoSleep) {
    // Zero and negative counts are treated as 1: the outcome is still checked once, and the loop
    // neither skips the read nor runs on.
    for (const int attempts : {0, -5}) {
        refreshes = sleeps = 0;
        auto task = make(attempts).perform(Action::install);
        main.advance(5);
        EXPECT_EQ(refreshes, 1);
        EXPECT_EQ(sleeps, 0);
    }
}

TEST_F(HelperSetupModelTest, UnavailableInstallerFailsAtOnceButCountsTheGeneration) {
    installer->available = false;
    auto task = make().perform(Action::install);
    main.runPending();
    EXPECT_EQ(model->phase(),
              (Phase{Phase::Failed{Action::install, doubles::englishText().tr("setup.error.unavailable"), ""}}));
    // The generation rises although nothing ran, so the request is counted even when it fails
    // before willRun and the installer are reached.
    EXPECT_EQ(model->generation(), 1u);
    EXPECT_TRUE(installer->runs.empty());
    EXPECT_TRUE(willRun.empty());
}

TEST_F(HelperSetupModelTest, ASecondRequestWhileOneRunsIsIgnored) {
    installer->runSeconds = 10;
    reads = {current()};
    auto first = make().perform(Action::update);
    // At 1 s the run of 10 s is still going, so both the second request and the reset have to
    // leave the phase and the generation alone.
    main.advance(1);
    auto second = model->perform(Action::install);
    model->reset();
    EXPECT_TRUE(second.isReady());
    EXPECT_EQ(model->phase(), Phase{Phase::Running{Action::update}});
    EXPECT_EQ(model->generation(), 1u);
    // Brings the clock to 11 s, past the end of the run, and the first read then confirms the
    // update.
    main.advance(10);
    EXPECT_EQ(model->phase(), Phase{Phase::Succeeded{Action::update}});
}

TEST_F(HelperSetupModelTest, FailureAndCancellationBecomePhases) {
    installer->outcome = PrivilegedRunOutcome::failed("error: no", "line 1\nerror: no");
    auto failed = make().perform(Action::repair);
    main.runPending();
    // The pair holds the message and then the installer's full output.
    EXPECT_EQ(model->phase().failure(), (std::pair<std::string, std::string>{"error: no", "line 1\nerror: no"}));

    installer->outcome = PrivilegedRunOutcome::cancelled();
    // The same model takes a new action straight from the failed phase, with no reset in between.
    auto cancelled = model->perform(Action::repair);
    main.runPending();
    EXPECT_EQ(model->phase(), Phase{Phase::Cancelled{Action::repair}});
    // A cancelled action is not a failure, so there is no message to show.
    EXPECT_EQ(model->phase().failure(), std::nullopt);
}

TEST_F(HelperSetupModelTest, ApprovalWaitSucceedsWhenTheHelperTurnsCurrentAndStopsOnReset) {
    installer->outcome = PrivilegedRunOutcome::requiresApproval();
    reads = {HelperReachability::missing(), HelperReachability::missing(), current()};
    auto approved = make().perform(Action::install);
    // The third read is the first to find the helper current. It has to come after 2.5 s and no
    // later than 3.5 s for both phase checks to hold.
    main.advance(2.5);
    EXPECT_EQ(model->phase(), Phase{Phase::AwaitingApproval{Action::install}});
    main.advance(1);
    EXPECT_EQ(model->phase(), Phase{Phase::Succeeded{Action::install}});
    EXPECT_TRUE(approved.isReady());

    reads = {HelperReachability::missing(), current()};
    auto abandoned = model->perform(Action::install);
    main.advance(0.5);
    // Ends the wait and returns to the default phase. The second queued read is current, so a wait
    // that went on regardless would turn the phase into Succeeded during the next ten seconds.
    model->reset();
    main.advance(10);
    EXPECT_EQ(model->phase(), Phase{});
    EXPECT_TRUE(abandoned.isReady());
}

TEST_F(HelperSetupModelTest, ApprovalWaitGivesUpSilentlyAfterItsAttempts) {
    installer->outcome = PrivilegedRunOutcome::requiresApproval();
    reads = {HelperReachability::missing()};
    // The second argument limits the approval wait to three reads. The 20 verify attempts play no
    // part, since the run ended in requiresApproval.
    auto task = make(20, 3).perform(Action::install);
    main.advance(10);
    EXPECT_TRUE(task.isReady());
    EXPECT_EQ(refreshes, 3);
    // Running out of attempts ends the task but not the phase: the approval may still be pending,
    // so no failure is shown.
    EXPECT_EQ(model->phase(), Phase{Phase::AwaitingApproval{Action::install}});
}

TEST_F(HelperSetupModelTest, SilentUpdateOnlyThroughAnAvailablePromptlessInstallerForOutdatedHelpers) {
    reads = {current()};
    make();
    // Runs one silent update to its end and returns whether it was started. The check for a value
    // shows that the coroutine has finished before the local it writes to goes away.
    const auto silently = [&](HelperInstallState state) {
        std::optional<bool> started;
        auto task = store(model->updateSilentlyIfNeeded(state), &started);
        main.advance(1);
        EXPECT_TRUE(started.has_value());
        return started.value_or(false);
    };
    EXPECT_FALSE(silently(HelperInstallState::UpdateRequired{})); // prompts: never on its own
    installer->silentUpdates = true;
    // Even without a prompt, a helper that is absent is not installed unasked. Only an outdated
    // one is updated.
    EXPECT_FALSE(silently(HelperInstallState::NotInstalled{}));
    EXPECT_TRUE(installer->runs.empty());
    EXPECT_TRUE(silently(HelperInstallState::UpdateRequired{}));
    EXPECT_TRUE(silently(HelperInstallState::UpdateAvailable{"1.0"}));
    // Just the two accepted requests reached the installer, both as plain updates.
    EXPECT_EQ(installer->runs, (std::vector<Action>{Action::update, Action::update}));
    // Updating without a prompt is not enough by itself, as the installer also has to be
    // available.
    installer->available = false;
    EXPECT_FALSE(silently(HelperInstallState::UpdateRequired{}));
}

TEST_F(HelperSetupModelTest, PredecessorsHelperSuggestsReplacementOnlyWithAnInstallerThatCanDoIt) {
    legacyFiles = true;
    make();
    // The files are there, but this installer cannot replace them, so the model reports no legacy
    // helper and suggests nothing.
    EXPECT_FALSE(model->legacyHelperInstalled());
    EXPECT_EQ(model->primaryAction(HelperInstallState::Current{"1.2.0"}), std::nullopt);

    installer->legacyReplacement = true;
    int notifications = 0;
    make();
    const auto observation = model->observe([&] { ++notifications; });
    EXPECT_TRUE(model->legacyHelperInstalled());
    // A current helper normally has no primary action, so the legacy helper alone brings up this
    // suggestion.
    EXPECT_EQ(model->primaryAction(HelperInstallState::Current{"1.2.0"}), Action::replaceLegacy);

    // The model asks through a callback that reads this field, so changing it before the run
    // stands in for what the run would remove.
    legacyFiles = false; // the run removed it
    reads = {current()};
    auto task = model->perform(Action::replaceLegacy);
    main.runPending();
    EXPECT_FALSE(model->legacyHelperInstalled());
    EXPECT_EQ(notifications, 3); // running, legacy flag, succeeded
}

} // namespace
} // namespace lumivale
