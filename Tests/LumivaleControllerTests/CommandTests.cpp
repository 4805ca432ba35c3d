// State, queue, loop and commands of the controller.
#include "ControllerFixture.h"
#include "LumivaleController/Testing/AppControllerProbe.h"
#include "LumivaleController/Testing/EnglishText.h"
#include "LumivaleIntegrations/AppStateReportCoding.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lumivale::doubles {
namespace {

using Commands = ControllerFixture;

TEST_F(Commands, ConstructorLoadsValidatedSettingsAndTheHistoryAndStartsNothing) {
    Settings stored;
    // 99 is above the permitted range, and validation brings it down to 20.
    stored.emergencyFloorPercent = 99;
    stored.autoModeProcesses = {"  Python ", "python"};
    settingsStore->stored = stored;
    SessionLog history;
    history.append({Date{1}, Date{2}, SessionModeKind::manual, SessionEndReason::userStopped()});
    logStore->stored = history;
    auto& c = make();
    EXPECT_EQ(c.settings(), stored.validated());
    EXPECT_EQ(c.settings().emergencyFloorPercent, 20);
    EXPECT_EQ(c.log(), history);
    // The corrected settings are used in memory but not written back on load.
    EXPECT_TRUE(settingsStore->saves.empty());
    // Work posted by the constructor would run here, so the empty call lists below also rule out a
    // delayed start.
    main.runPending();
    EXPECT_TRUE(gateway->calls.empty());
    EXPECT_TRUE(snapshots->calls.empty());
    EXPECT_EQ(c.status(), AppStatus::idle());
    EXPECT_EQ(c.helper(), HelperReachability::unknown());
}

TEST_F(Commands, TwoTogglesBackToBackRunOneAfterTheOtherAcrossSuspensions) {
    // Each helper call now takes 1 s, so the second toggle is submitted while the first is
    // suspended in the middle of its start.
    gateway->delay = 1;
    auto& c = make();
    auto first = c.toggle();
    auto second = c.toggle();
    main.advance(10);
    ASSERT_TRUE(first.isReady());
    ASSERT_TRUE(second.isReady());
    // The second saw the session the first started (its status read and lease call included) and stopped it.
    std::vector<Op> ops;
    for (const auto& call : gateway->calls) ops.push_back(call.op);
    // If the two had interleaved, the second toggle would have seen no session and started one
    // too, giving a second acquisition and no release.
    EXPECT_EQ(ops, (std::vector<Op>{Op::status, Op::acquireLease, Op::releaseLease}));
    EXPECT_EQ(c.session().state, SessionState::ended(SessionEndReason::userStopped()));
    EXPECT_EQ(c.log().entries().size(), 1u);
    EXPECT_FALSE(c.isHoldingLease());
}

TEST_F(Commands, CommandsSentAtScriptSpeedEndWhereRunningThemInOrderEnds) {
    using Source = AppController::CommandSource;
    const auto toggle = LumivaleCommand::toggle();
    const auto automatic = LumivaleCommand::automatic();
    struct Sent {
        LumivaleCommand command;
        Source source;
    };
    struct Case {
        const char* name;
        std::vector<Sent> row;
        AppStatus status;
        bool autoMode;
    };
    // From idle, an odd number of toggles ends holding and an even number ends stopped by the
    // user. Three automatic commands start, stop and start again, so they end armed. In "auto on,
    // toggle, toggle" the first toggle stops the auto session and the second starts a manual one,
    // which is why auto mode is off at the end.
    const std::vector<Case> cases{
        {"toggle x3",
         {{toggle, Source::commandLine}, {toggle, Source::commandLine}, {toggle, Source::commandLine}},
         AppStatus::holding(),
         false},
        {"toggle x5",
         {{toggle, Source::hotKey},
          {toggle, Source::hotKey},
          {toggle, Source::hotKey},
          {toggle, Source::hotKey},
          {toggle, Source::hotKey}},
         AppStatus::holding(),
         false},
        {"toggle x4",
         {{toggle, Source::url}, {toggle, Source::url}, {toggle, Source::url}, {toggle, Source::url}},
         AppStatus::ended(SessionEndReason::userStopped()),
         false},
        {"auto x3",
         {{automatic, Source::commandLine}, {automatic, Source::commandLine}, {automatic, Source::commandLine}},
         AppStatus::armed(),
         true},
        {"auto on, toggle, toggle",
         {{LumivaleCommand::setAuto(true), Source::commandLine},
          {toggle, Source::commandLine},
          {toggle, Source::commandLine}},
         AppStatus::holding(),
         false},
        {"url toggle x3 with a tool toggle between",
         {{toggle, Source::url}, {toggle, Source::commandLine}, {toggle, Source::url}},
         AppStatus::holding(),
         false},
        {"off, on",
         {{LumivaleCommand::off(), Source::commandLine}, {LumivaleCommand::on(), Source::commandLine}},
         AppStatus::holding(),
         false},
    };
    for (const auto& c : cases) {
        gateway->delay = 0.2; // each command waits for the helper while the next ones arrive
        auto& subject = make();
        // The whole row is sent without moving the clock, so the later commands arrive while the
        // first has yet to finish.
        for (const auto& sent : c.row) subject.perform(sent.command, "lumivale CLI", sent.source);
        main.advance(30);
        EXPECT_EQ(subject.status(), c.status) << c.name;
        EXPECT_EQ(subject.isAutoMode(), c.autoMode) << c.name;
    }
}

TEST_F(Commands, ACommandRunsAsSoonAsTheOneBeforeHasFinished) {
    using Source = AppController::CommandSource;
    auto& c = make();
    c.perform(LumivaleCommand::on(), "lumivale CLI", Source::commandLine);
    // Only pending work is run and the clock stands still, so a delay between commands would leave
    // them waiting and fail the checks below.
    main.runPending();
    ASSERT_TRUE(c.isHoldingLease());
    // A script's `off; on`, or two quick presses of the hot key: nothing waits for a spacing.
    c.perform(LumivaleCommand::off(), std::nullopt, Source::commandLine);
    c.perform(LumivaleCommand::on(), "lumivale CLI", Source::commandLine);
    main.runPending();
    EXPECT_TRUE(c.isHoldingLease());
    // The `off; on` pair is not folded into one start: the old lease is released once and a second
    // one is acquired.
    EXPECT_EQ(gateway->count(Op::releaseLease), 1u);
    EXPECT_EQ(gateway->count(Op::acquireLease), 2u);
    c.perform(LumivaleCommand::toggle(), std::nullopt, Source::hotKey);
    main.runPending();
    c.perform(LumivaleCommand::toggle(), std::nullopt, Source::hotKey);
    main.runPending();
    EXPECT_TRUE(c.session().state.isHolding());
    // The first toggle released the lease and the second acquired it again, the third acquisition
    // in all.
    EXPECT_EQ(gateway->count(Op::acquireLease), 3u);
}

TEST_F(Commands, AFloodIsFoldedIntoRunsWithinTheBudgetAndStillEndsWhereItsOrderLeads) {
    using Source = AppController::CommandSource;
    gateway->delay = 0.01;
    auto& c = make();
    // 100,001 toggles from the tool and the links, as fast as they come: an odd number ends holding.
    for (int i = 0; i < 100001; ++i) {
        c.perform(LumivaleCommand::toggle(), "lumivale CLI", i % 2 ? Source::url : Source::commandLine);
        EXPECT_LE(AppControllerProbe::waitingCommands(c), CommandRow::limit);
        // The clock moves at i = 0, 1000 and so on up to 100000, which is 101 steps of 0.05 s,
        // about 5 s of flood.
        if (i % 1000 == 0) main.advance(0.05);
    }
    // Commands wait in the row, where they can be folded, and not as operations in the queue,
    // where each would have to run.
    EXPECT_LE(AppControllerProbe::waitingOperations(c), 2u);
    const double floodSeconds = main.now();
    main.advance(10);
    EXPECT_TRUE(c.session().state.isHolding());
    EXPECT_EQ(c.session().mode, SessionMode::manual());
    // The helper saw no more lease calls than the budget allows over the flood.
    const auto leaseCalls = gateway->count(Op::acquireLease) + gateway->count(Op::releaseLease);
    // A folded row has one outcome, so lease calls are bounded by the budget: the burst, plus
    // perSecond for each second of the flood and of the 10 s after it.
    EXPECT_LE(static_cast<double>(leaseCalls), CommandRow::burst + CommandRow::perSecond * (floodSeconds + 10) + 1);
    // Sessions that were folded away never existed for the helper and must not appear in the
    // history either.
    EXPECT_LE(c.log().entries().size(), leaseCalls);
    const auto messages = logSink->messages();
    EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [](const std::string& m) {
        return m.find("waiting commands folded into one") != std::string::npos;
    }));

    // The user's own command after the flood runs at the next token and wins.
    for (int i = 0; i < 1000; ++i) c.perform(LumivaleCommand::toggle(), "lumivale CLI", Source::url);
    // A timer starts a session from any standing, so folding it behind 1000 toggles still gives
    // the timed session, wherever the toggles would have led.
    c.perform(LumivaleCommand::timer(30), "lumivale CLI", Source::commandLine);
    // One budget unit returns within 1 / perSecond; the extra second covers the helper calls of
    // 0.01 s each.
    main.advance(1 / CommandRow::perSecond + 1);
    EXPECT_TRUE(c.session().state.isHolding());
    EXPECT_TRUE(c.session().mode.timedUntil().has_value());
}

TEST_F(Commands, TimerEndCountsFromWhenItsOperationRuns) {
    gateway->delay = 2;
    auto& c = make();
    auto first = c.start(SessionMode::manual());
    auto timer = c.startTimer(60);
    main.advance(3.5); // the first start's status read and acquisition take 4 s
    // At 3.5 s the first start is still in its acquisition, which runs from 2 s to 4 s, so the
    // timer's operation has not begun.
    EXPECT_FALSE(timer.isReady());
    main.advance(20);
    ASSERT_TRUE(timer.isReady());
    const Date started = Date{startDate + 4};
    // The 60 minutes are added to the moment the operation ran, 4 s in, and not to the moment
    // startTimer was called.
    EXPECT_EQ(c.session().mode, SessionMode::timed(started + 3600));
    EXPECT_EQ(c.session().startedAt, started);
}

TEST_F(Commands, TimerMinutesBelowOneGiveAManualSessionAndHugeOnesSaturate) {
    auto& c = make();
    for (std::optional<std::int64_t> minutes :
         {std::optional<std::int64_t>{}, std::optional<std::int64_t>{0}, std::optional<std::int64_t>{-5}}) {
        run(c.startTimer(minutes));
        EXPECT_EQ(c.session().mode, SessionMode::manual());
    }
    // Either value times 60 is beyond the range of a 64-bit integer, so computing the end in
    // integers would overflow. It has to become a finite date far ahead instead.
    for (std::int64_t huge : {std::numeric_limits<std::int64_t>::max(), std::int64_t{1} << 62}) {
        run(c.startTimer(huge));
        const auto until = c.session().mode.timedUntil();
        ASSERT_TRUE(until);
        EXPECT_TRUE(std::isfinite(until->secondsSince1970));
        EXPECT_GT(*until, now() + 99.0 * 365 * 86400);
        EXPECT_TRUE(c.session().state.isHolding());
        ASSERT_FALSE(reporter->published.empty());
        // The end date also goes into the published report, which must still be encodable as JSON.
        EXPECT_NO_THROW(toJSON(reporter->published.back()));
    }
}

TEST_F(Commands, StartIsRefusedWhileTheHelperIsMissingOrIncompatible) {
    struct Case {
        HelperErrorCode failure;
        AppIssue issue;
    };
    // The two failures differ only in the issue they raise; the status is helperMissing for both.
    for (const auto& [failure, issue] : {Case{HelperErrorCode::connectionFailed, AppIssue::helperUnavailable()},
                                         Case{HelperErrorCode::versionMismatch, AppIssue::helperIncompatible()}}) {
        gateway->failAll(failure);
        auto& c = make();
        run(c.start(SessionMode::manual()));
        EXPECT_EQ(c.issue(), issue);
        EXPECT_TRUE(c.session().state.isIdle());
        EXPECT_EQ(c.status(), AppStatus::helperMissing());
        // The helper is checked before a lease is asked for, so a refused start never gets as far
        // as the acquisition.
        EXPECT_EQ(gateway->count(Op::acquireLease), 0u);
        EXPECT_TRUE(snapshots->calls.empty()) << "no evaluation runs";
        // The doubles are shared by both rounds, so their records are cleared for the next round
        // to count its own calls.
        snapshots->calls.clear();
        gateway->calls.clear();
    }
}

TEST_F(Commands, StartWhileHoldingAndTheHelperWentMissingKeepsTheSessionHolding) {
    auto& c = make();
    run(c.start(SessionMode::manual()));
    ASSERT_TRUE(c.isHoldingLease());
    gateway->failAll(HelperErrorCode::connectionFailed);
    run(c.refreshHelper());
    EXPECT_EQ(c.helper(), HelperReachability::missing());
    // Counted after the refresh, so a difference further down could come only from the refused
    // timer.
    const auto evaluations = snapshots->calls.size();
    run(c.startTimer(30));
    EXPECT_TRUE(c.session().state.isHolding());
    // The refusal comes before the old session is replaced. Ending it first would drop a lease
    // that is still held and leave nothing in its place.
    EXPECT_EQ(c.session().mode, SessionMode::manual());
    EXPECT_EQ(c.issue(), AppIssue::helperUnavailable());
    EXPECT_EQ(snapshots->calls.size(), evaluations);
    EXPECT_EQ(c.status(), AppStatus::holding()) << "an active session shows its state";
}

TEST_F(Commands, ModeCommandsFollowTheSessionTheyFindWhenTheyRun) {
    auto& c = make();
    run(c.startTimer(60));
    // The session found is timed and not automatic, so this switches to auto mode. The timed
    // session ends and is logged as stopped by the user.
    run(c.toggleAuto());
    EXPECT_TRUE(c.isAutoMode());
    ASSERT_EQ(c.log().entries().size(), 1u);
    EXPECT_EQ(c.log().entries()[0].endReason, SessionEndReason::userStopped());
    EXPECT_EQ(c.log().entries()[0].mode, SessionModeKind::timed);

    // The whole session is compared, so a restart in the same mode would show as well, for example
    // through a new start time.
    const auto sessionBefore = c.session();
    run(c.setAuto(true));
    EXPECT_EQ(c.session(), sessionBefore);
    run(c.startIfIdle());
    EXPECT_EQ(c.session(), sessionBefore);
    // This time the session found is automatic, so the same command stops it.
    run(c.toggleAuto());
    EXPECT_EQ(c.session().state, SessionState::ended(SessionEndReason::userStopped()));

    // An ended session counts as idle, so this starts a new manual one.
    run(c.startIfIdle());
    EXPECT_EQ(c.session().mode, SessionMode::manual());
    EXPECT_TRUE(c.isActive());
    run(c.setAuto(false));
    EXPECT_EQ(c.session().mode, SessionMode::manual()) << "setAuto(false) stops only an auto session";
    EXPECT_TRUE(c.isActive());
    run(c.stop());
    EXPECT_FALSE(c.isActive());
}

TEST_F(Commands, StartNoticeOnlyForStartsNamedFromOutsideWithNotificationsOn) {
    auto& c = make();
    run(c.start(SessionMode::manual()));
    EXPECT_TRUE(notifier->posted.empty());
    // The session is already holding, and a named start over it still posts the notice.
    run(c.start(SessionMode::manual(), "lumivale CLI"));
    EXPECT_EQ(notifier->ids(), std::vector<std::string>{"started.external"});
    EXPECT_EQ(notifier->posted[0].title, doubles::englishText().tr("notify.started.title"));
    EXPECT_EQ(notifier->posted[0].body,
              doubles::englishText().format("notify.started.by", std::string("lumivale CLI")));
    EXPECT_NE(notifier->posted[0].body.find("lumivale CLI"), std::string::npos);
    // This one setting silences the start notice as well as notices about the end, so the count
    // below stays at 1.
    c.editSettings([](Settings& s) { s.notifyOnEnd = false; });
    run(c.start(SessionMode::manual(), "lumivale CLI"));
    EXPECT_EQ(notifier->posted.size(), 1u);
}

TEST_F(Commands, DerivedStatusAndRemainingTime) {
    auto& c = make();
    gateway->failAll(HelperErrorCode::versionMismatch);
    run(c.refreshHelper());
    EXPECT_EQ(c.status(), AppStatus::helperMissing());
    EXPECT_TRUE(c.helperBlocksStart());
    gateway->succeedAll();
    run(c.start(SessionMode::manual())); // the refresh finds the helper again
    EXPECT_EQ(c.status(), AppStatus::holding());

    // Manual, maximum 2 h, holding since the start.
    c.editSettings([](Settings& s) { s.maxSessionDuration = 7200; });
    const Date since = *c.session().holdingSince;
    // The 7200 s maximum less 5400 s held leaves 1800 s.
    EXPECT_EQ(c.remaining(since + 5400), 1800);
    // At 7800 s the maximum has been passed by 600 s; the result is held at 0 and does not go
    // negative.
    EXPECT_EQ(c.remaining(since + 7800), 0);
    run(c.startTimer(30));
    // The timer's 1800 s end before the maximum of 7200 s, so the timer decides: 1800 - 600 =
    // 1200.
    EXPECT_EQ(c.remaining(now() + 600), 1200);
    c.editSettings([](Settings& s) { s.maxSessionDuration = std::nullopt; });
    EXPECT_EQ(c.remaining(now()), 1800);
    run(c.setAuto(true));
    EXPECT_TRUE(c.session().state.isArmed());
    // An armed auto session has no end to count towards, which is reported as no value and not as
    // 0.
    EXPECT_EQ(c.remaining(now()), std::nullopt);
    run(c.stop());
    EXPECT_EQ(c.remaining(now()), std::nullopt);
}

TEST_F(Commands, SettingsChangesSaveAndOnlyAFloorChangePushesToAReachableHelper) {
    auto& c = make();
    std::vector<AppController::Field> changes;
    const auto observation = c.observe([&](AppController::Field f) { changes.push_back(f); });
    c.editSettings([](Settings& s) { s.batteryFloorPercent = 30; });
    c.editSettings([](Settings& s) { s.batteryFloorPercent = 30; }); // equal: silent
    EXPECT_EQ(settingsStore->saves.size(), 1u);
    // Two edits gave one save and one notice, because the second left the settings equal.
    EXPECT_EQ(changes, std::vector<AppController::Field>{AppController::Field::settings});
    c.editSettings([](Settings& s) { s.emergencyFloorPercent = 10; });
    main.runPending();
    EXPECT_TRUE(gateway->calls.empty()) << "helper unknown: nothing pushed";

    run(c.refreshHelper()); // reads 8, pushes 10
    EXPECT_EQ(gateway->calls.back(), (FakeHelperGateway::Call{Op::setEmergencyFloor, {}, false, 10}));
    // The known status takes over the floor that was pushed, not the 8 that had been read just
    // before.
    EXPECT_EQ(c.helper().status()->emergencyFloorPercent, 10);
    // The helper is now known and reachable, so an edit pushes on its own without another refresh.
    c.editSettings([](Settings& s) { s.emergencyFloorPercent = 12; });
    main.runPending();
    EXPECT_EQ(gateway->calls.back(), (FakeHelperGateway::Call{Op::setEmergencyFloor, {}, false, 12}));
    EXPECT_EQ(settingsStore->stored.emergencyFloorPercent, 12);
}

TEST_F(Commands, LoopEvaluatesFiveSecondsAfterThePreviousEvaluationEnded) {
    snapshots->delay = 1;
    auto& c = make();
    c.startLoop();
    c.startLoop(); // no second loop
    main.advance(0.5);
    EXPECT_EQ(snapshots->calls.size(), 1u);
    main.advance(20);
    // Evaluations start at 0, 6, 12, 18: each takes 1 s, then the loop pauses 5 s.
    std::vector<double> starts;
    for (const auto& call : snapshots->calls) starts.push_back(call.now - Date{startDate});
    EXPECT_EQ(starts, (std::vector<double>{0, 6, 12, 18}));
    // The clock is at 20.5 s, in the pause after the evaluation that ended at 19 s. Stopping must
    // cancel that pause, otherwise an evaluation would follow at 24 s.
    c.stopLoop();
    main.advance(60);
    EXPECT_EQ(snapshots->calls.size(), 4u);
    EXPECT_EQ(main.scheduledCount(), 0u);
    c.startLoop();
    main.advance(0.5);
    // A restarted loop evaluates at once and does not wait out a pause first.
    EXPECT_EQ(snapshots->calls.size(), 5u);
}

TEST_F(Commands, LoopWithScheduledReadingsKeepsItsCadenceAndStampsReadingsWithTheEvaluationsTime) {
    snapshots->offersScheduled = true;
    // The double takes its scheduled readings by the same virtual clock, so their times can be
    // compared exactly.
    snapshots->clock = [this] { return main.now(); };
    snapshots->delay = 1;
    snapshots->running = {"cargo"};
    settingsStore->stored.autoModeProcesses = {"cargo", "aider"};
    auto& c = make();
    c.startLoop();
    main.advance(21.5);
    // The first evaluation asks (and takes 1 s); each later one starts from the reading the
    // provider's own timer took 5 s after the previous evaluation ended.
    ASSERT_EQ(snapshots->calls.size(), 1u);
    std::vector<double> taken;
    for (const auto& call : snapshots->scheduledCalls) {
        taken.push_back(call.takenAt);
        EXPECT_EQ(call.watching, (std::vector<std::string>{"cargo", "aider"}));
    }
    // The first evaluation ends at 1 s, so the first reading is due at 6 s. Later evaluations find
    // their reading ready and take no time, so the spacing is 5 s and not the 6 s of a loop that
    // has to ask each time.
    EXPECT_EQ(taken, (std::vector<double>{6, 11, 16, 21}));
    ASSERT_TRUE(c.snapshot());
    // The snapshot carries the time of the last evaluation, 21 s, although the clock already
    // stands at 21.5 s.
    EXPECT_EQ(c.snapshot()->timestamp, Date{startDate + 21});
    EXPECT_EQ(c.runningWatchedProcesses(), (std::vector<std::string>{"cargo"}));
    // Status reads go with evaluations: one with the first, and the next with the evaluation at 16
    // s, the first that is at least 15 s later.
    EXPECT_EQ(gateway->count(Op::status), 2u) << "the status is still read every 15 s";
    c.stopLoop();
    main.advance(60);
    EXPECT_EQ(snapshots->scheduledCalls.size(), 4u);
    EXPECT_EQ(main.scheduledCount(), 0u) << "stopping drops the provider's timer";
}

TEST_F(Commands, ScheduledReadingIsReplacedWhenTheWatchListChangedOrTheEvaluationHadToWait) {
    snapshots->offersScheduled = true;
    auto& c = make();
    c.startLoop();
    // Snapshots have no delay here, so the first evaluation ends at 0 s and the scheduled reading
    // is due at 5 s.
    main.advance(1);
    ASSERT_EQ(snapshots->calls.size(), 1u);
    // Edited during the pause: the reading taken at 5 s was for the old list.
    c.editSettings([](Settings& s) { s.autoModeProcesses = {"cargo"}; });
    main.advance(4.5);
    ASSERT_EQ(snapshots->scheduledCalls.size(), 1u);
    // The outdated reading was taken but not used; the evaluation asked again with the new list.
    ASSERT_EQ(snapshots->calls.size(), 2u);
    EXPECT_EQ(snapshots->calls[1].watching, (std::vector<std::string>{"cargo"}));
    // The replacement is read in the same evaluation at 5 s, without waiting for another pause.
    EXPECT_EQ(snapshots->calls[1].now, Date{startDate + 5});
    // A status read that holds the queue from 9 s to 11 s: the reading of 10 s is old by the time
    // the evaluation gets its turn, which then reads afresh.
    main.advance(3.5);
    gateway->delay = 2;
    auto refresh = c.refreshHelper();
    main.advance(3);
    ASSERT_TRUE(refresh.isReady());
    ASSERT_EQ(snapshots->scheduledCalls.size(), 2u);
    ASSERT_EQ(snapshots->calls.size(), 3u);
    EXPECT_EQ(snapshots->calls[2].now, Date{startDate + 11});
}

TEST_F(Commands, LoopEndsWhenTheControllerGoesAway) {
    make().startLoop();
    main.advance(1);
    // The loop must not own the controller while it pauses. A strong reference in its coroutine
    // would keep the controller alive after the reset below.
    std::weak_ptr<AppController> weak = controller;
    controller.reset();
    EXPECT_TRUE(weak.expired());
    main.advance(60);
    // The pause that was pending has no evaluation to resume into, so the count stays at the one
    // made at the start.
    EXPECT_EQ(snapshots->calls.size(), 1u);
}

TEST_F(Commands, EventsStreamThatFinishesAtOnceLeavesTheLoopRunning) {
    // The stream is finished before the controller begins to listen, so its consumer ends straight
    // away.
    gateway->eventStream.finish();
    auto& c = make();
    c.startLoop();
    main.advance(11);
    // Evaluations run at 0, 5 and 10 s, so the end of the event stream did not take the loop with
    // it.
    EXPECT_EQ(snapshots->calls.size(), 3u);
}

TEST_F(Commands, QuitStopsTheLoopReleasesWithItsFlagAndNoLaterStartTakesALease) {
    auto& c = make();
    c.startLoop();
    run(c.start(SessionMode::manual()));
    ASSERT_TRUE(c.isHoldingLease());
    gateway->delay = 1;
    auto quit = c.prepareForQuit(false);
    // Submitted after quit, while the release still has to wait 1 s for the helper, so this start
    // gets its turn only when quitting has been decided.
    auto lateStart = c.start(SessionMode::manual(), "lumivale CLI");
    // The loop stops inside the prepareForQuit call itself, before the clock moves and before the
    // lease is released.
    EXPECT_FALSE(c.isLoopRunning());
    main.advance(30);
    ASSERT_TRUE(quit.isReady());
    ASSERT_TRUE(lateStart.isReady());
    // The false given to prepareForQuit reaches the helper as the flag of the release.
    EXPECT_EQ(gateway->calls.back(), (FakeHelperGateway::Call{Op::releaseLease, {}, false}));
    EXPECT_EQ(gateway->count(Op::acquireLease), 1u);
    EXPECT_FALSE(gateway->holdsAppLease());
    EXPECT_FALSE(c.isHoldingLease());
    EXPECT_EQ(c.session().state, SessionState::ended(SessionEndReason::userStopped()));
    gateway->delay.reset();
    // An evaluation run by hand after quit must not take the lease again either.
    run(c.tick());
    EXPECT_EQ(gateway->count(Op::acquireLease), 1u);
}

TEST_F(Commands, ObserversHearOnlyRealChanges) {
    auto& c = make();
    std::vector<AppController::Field> changes;
    auto observation = c.observe([&](AppController::Field f) { changes.push_back(f); });
    run(c.tick());
    const auto afterFirst = changes;
    // The first tick fills in the snapshot and the helper state, which were both unknown, so both
    // fields are reported.
    EXPECT_NE(std::find(afterFirst.begin(), afterFirst.end(), AppController::Field::snapshot), afterFirst.end());
    EXPECT_NE(std::find(afterFirst.begin(), afterFirst.end(), AppController::Field::helper), afterFirst.end());
    changes.clear();
    run(c.tick()); // same time, same reading, status not read again
    EXPECT_TRUE(changes.empty());
    // Dropping the observation unsubscribes, so the start below, which does change the session, is
    // not heard.
    observation.reset();
    run(c.start(SessionMode::manual()));
    EXPECT_TRUE(changes.empty());
}

// A view that closes another view while it redraws: the closed one is not called again, not even
// later in the same round, and an observer added meanwhile waits for the next change.
TEST_F(Commands, AnObserverRemovedDuringARoundIsNotCalled) {
    auto& c = make();
    std::vector<std::string> calls;
    std::vector<Observation> added;
    // These are declared ahead of the callbacks because the callbacks reset them by reference;
    // they are filled once the observers are registered.
    Observation second;
    Observation self;
    const auto first = c.observe([&](AppController::Field) {
        calls.push_back("first");
        second.reset();
        // The new observation is stored, since dropping it would unsubscribe at once. The callback
        // runs for each change, so it may add several.
        added.push_back(c.observe([&](AppController::Field) { calls.push_back("added"); }));
    });
    second = c.observe([&](AppController::Field) { calls.push_back("second"); });
    auto owned = std::make_shared<std::string>("removes itself");
    // The callback drops its own registration while it is running. The closure has to outlive that
    // call, or the captured string would be gone on the next line.
    self = c.observe([&, owned](AppController::Field) {
        self.reset();
        calls.push_back(*owned); // its captures are still alive
    });
    // Only the closure holds the string now, so its use after self.reset() really depends on the
    // closure being kept alive.
    owned.reset();
    run(c.start(SessionMode::manual()));
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0], "first");
    // second was registered before this observer, so its call would have been at this index had
    // the removal not taken effect within the round.
    EXPECT_EQ(calls[1], "removes itself");
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "second"), 0);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "removes itself"), 1);
}

} // namespace
} // namespace lumivale::doubles
