// Evaluation, lease and helper health of the controller, on virtual time.
#include "ControllerFixture.h"

#include <chrono>

namespace lumivale::doubles {
namespace {

using Lease = ControllerFixture;

TEST_F(Lease, FirstEvaluationWithoutASessionReadsTheStatusAndPublishesTheReport) {
    auto& c = make();
    run(c.tick());
    EXPECT_EQ(gateway->calls, std::vector<FakeHelperGateway::Call>{{Op::status}});
    EXPECT_TRUE(c.helper().isReachable());
    ASSERT_EQ(reporter->published.size(), 1u);
    EXPECT_EQ(reporter->published[0].status, "idle");
    EXPECT_EQ(reporter->published[0].pid, 4242);
}

TEST_F(Lease, HoldingSessionRenewsEveryThirtySecondsAndReadsTheStatusEveryFifteen) {
    auto& c = make();
    c.startLoop();
    std::vector<double> renewals, statusReads;
    gateway->calls.clear();
    run(c.start(SessionMode::manual()));
    ASSERT_TRUE(c.isHoldingLease());
    std::size_t seen = gateway->calls.size();
    for (int step = 0; step < 600; ++step) {
        main.advance(0.5);
        for (; seen < gateway->calls.size(); ++seen) {
            if (gateway->calls[seen].op == Op::renewLease) renewals.push_back(main.now());
            if (gateway->calls[seen].op == Op::status) statusReads.push_back(main.now());
        }
    }
    // The loop evaluates at 0, 5, 10, …; the start's own evaluation acquired at 0.
    EXPECT_EQ(renewals, (std::vector<double>{30, 60, 90, 120, 150, 180, 210, 240, 270, 300}));
    EXPECT_EQ(statusReads.front(), 15);
    for (std::size_t i = 1; i < statusReads.size(); ++i) EXPECT_EQ(statusReads[i] - statusReads[i - 1], 15);
    EXPECT_EQ(gateway->count(Op::acquireLease), 1u);
}

TEST_F(Lease, RenewalFailuresAreToleratedUntilSixtySecondsAfterTheLastSuccess) {
    auto& c = make();
    run(c.start(SessionMode::manual()));
    const auto historyBefore = c.log().entries().size();
    gateway->standing[Op::renewLease] = HelperErrorCode::timeout;
    for (double t : {30, 35, 40, 45, 50, 55}) {
        main.advance(t - main.now());
        run(c.tick());
        EXPECT_TRUE(c.isHoldingLease()) << t;
        EXPECT_TRUE(c.session().state.isHolding()) << t;
    }
    main.advance(5);
    run(c.tick());
    EXPECT_FALSE(c.isHoldingLease());
    EXPECT_EQ(c.session().state, SessionState::ended(SessionEndReason::helperLost()));
    EXPECT_EQ(c.log().entries().size(), historyBefore + 1);
    EXPECT_EQ(notifier->ids(), std::vector<std::string>{"ended"});
    EXPECT_TRUE(c.helper().isReachable());
    EXPECT_EQ(gateway->count(Op::releaseLease), 0u) << "the helper lets the lease expire";
}

TEST_F(Lease, LeaseUnknownAtRenewalAcquiresAgainInTheSameEvaluation) {
    auto& c = make();
    run(c.start(SessionMode::manual()));
    gateway->helperStatus.leases.clear(); // the helper restarted
    main.advance(30);
    run(c.tick());
    EXPECT_EQ(gateway->count(Op::acquireLease), 2u);
    EXPECT_TRUE(c.isHoldingLease());
    EXPECT_EQ(c.lastRenewAt(), now());
    EXPECT_TRUE(c.helper().isReachable());
}

TEST_F(Lease, ClockSetBackRereadsTheStatusRenewsAtOnceAndGivesUpThirtySecondsAfterTheJump) {
    auto& c = make();
    run(c.start(SessionMode::manual()));
    main.advance(10);
    run(c.tick());
    const auto statusReads = gateway->count(Op::status);
    gateway->standing[Op::renewLease] = HelperErrorCode::timeout;
    wallOffset = -3600;
    main.advance(5);
    run(c.tick());
    EXPECT_EQ(gateway->count(Op::status), statusReads + 1);
    EXPECT_EQ(gateway->count(Op::renewLease), 1u);
    for (int i = 0; i < 5; ++i) {
        main.advance(5);
        run(c.tick());
        EXPECT_TRUE(c.session().state.isHolding()) << i;
    }
    main.advance(5);
    run(c.tick());
    EXPECT_EQ(c.session().state, SessionState::ended(SessionEndReason::helperLost()));
    EXPECT_EQ(gateway->count(Op::renewLease), 7u);
}

TEST_F(Lease, AcquisitionFailuresEndTheSessionByTheirCode) {
    struct Case {
        HelperErrorCode code;
        std::optional<std::int64_t> battery;
        SessionEndReason reason;
        bool cleanupRelease;
        HelperReachability helper;
    };
    HelperStatus reachableStatus = gateway->helperStatus;
    const std::vector<Case> cases{
        {HelperErrorCode::emergencyFloor, 7, SessionEndReason::batteryFloor(7), true,
         HelperReachability::reachable(reachableStatus)},
        {HelperErrorCode::emergencyFloor, std::nullopt, SessionEndReason::batteryFloor(8), true,
         HelperReachability::reachable(reachableStatus)},
        {HelperErrorCode::connectionFailed, 90, SessionEndReason::helperLost(), false, HelperReachability::missing()},
        {HelperErrorCode::versionMismatch, 90, SessionEndReason::helperLost(), false,
         HelperReachability::incompatible()},
        {HelperErrorCode::notPrivileged, 90, SessionEndReason::error("notPrivileged"), true,
         HelperReachability::reachable(reachableStatus)},
        {HelperErrorCode::timeout, 90, SessionEndReason::helperLost(), true,
         HelperReachability::reachable(reachableStatus)},
        // The helper runs but refuses this application: it is not missing, and says why.
        {HelperErrorCode::clientRefused, 90, SessionEndReason::error("clientRefused"), false,
         HelperReachability::failed(HelperErrorCode::clientRefused)},
    };
    for (const auto& item : cases) {
        snapshots->reading.batteryPercent = item.battery;
        gateway->calls.clear();
        gateway->answerNext(Op::acquireLease, item.code);
        auto& c = make();
        run(c.start(SessionMode::manual()));
        const auto label = std::string(caseName(item.code));
        EXPECT_EQ(c.session().state, SessionState::ended(item.reason)) << label;
        EXPECT_FALSE(c.isHoldingLease()) << label;
        EXPECT_EQ(gateway->count(Op::releaseLease), item.cleanupRelease ? 1u : 0u) << label;
        if (item.cleanupRelease) {
            EXPECT_FALSE(gateway->calls.back().forceSleep) << label;
        }
        EXPECT_EQ(c.helper(), item.helper) << label;
        ASSERT_EQ(c.log().entries().size(), 1u) << label;
        EXPECT_EQ(c.log().entries()[0].start, *c.session().holdingSince) << label;
        EXPECT_EQ(c.log().entries()[0].end, now()) << label;
        if (item.code == HelperErrorCode::connectionFailed) {
            EXPECT_EQ(c.status(), AppStatus::helperMissing());
        }
        if (item.code == HelperErrorCode::clientRefused) {
            EXPECT_NE(c.status(), AppStatus::helperMissing());
        }
        logStore->stored = SessionLog{};
    }
}

TEST_F(Lease, AHelperRestartWhileHoldingIsRiddenOutUntilTheRenewalGiveUpAge) {
    auto& c = make();
    c.startLoop();
    run(c.start(SessionMode::manual()));
    main.advance(10);

    // The helper goes away for a restart and comes back knowing no lease: the acquisitions that
    // fail meanwhile are retried at each evaluation, and the session keeps holding.
    gateway->failAll(HelperErrorCode::connectionFailed);
    gateway->helperStatus.leases.clear();
    gateway->eventStream.yield(HelperClientEvent::invalidated);
    main.advance(30);
    EXPECT_TRUE(c.session().state.isHolding());
    EXPECT_FALSE(c.isHoldingLease());
    EXPECT_GE(gateway->count(Op::acquireLease), 7u) << "taken again at once, then at each evaluation";
    gateway->succeedAll();
    main.advance(5);
    EXPECT_TRUE(c.isHoldingLease());
    EXPECT_TRUE(gateway->holdsAppLease());
    EXPECT_TRUE(c.session().state.isHolding());
    EXPECT_TRUE(c.log().entries().empty());
    EXPECT_TRUE(notifier->ids().empty());

    // A helper that stays away: the session ends at the first attempt 60 s after the last success.
    const double tookBack = main.now();
    gateway->failAll(HelperErrorCode::timeout);
    gateway->helperStatus.leases.clear();
    gateway->eventStream.yield(HelperClientEvent::interrupted);
    main.advance(55);
    EXPECT_TRUE(c.session().state.isHolding());
    main.advance(5);
    EXPECT_EQ(c.session().state, SessionState::ended(SessionEndReason::helperLost()));
    ASSERT_EQ(c.log().entries().size(), 1u);
    EXPECT_EQ(c.log().entries()[0].end, Date{startDate + tookBack + 60});
}

TEST_F(Lease, FailedReleaseSetsTheIssueUntilAStatusReadListsNoLeaseOfOurs) {
    auto& c = make();
    run(c.start(SessionMode::manual()));
    gateway->answerNext(Op::releaseLease, HelperErrorCode::timeout);
    gateway->helperStatus.leases.push_back({"cli.4711", "cli: hold", Date{}, 4711});
    run(c.stop());
    EXPECT_EQ(c.issue(), AppIssue::releaseFailed(HelperErrorCode::timeout));
    EXPECT_FALSE(c.isHoldingLease());
    ASSERT_TRUE(gateway->holdsAppLease()); // the failed release left it at the helper
    run(c.refreshHelper());
    EXPECT_EQ(c.issue(), AppIssue::releaseFailed(HelperErrorCode::timeout));
    std::erase_if(gateway->helperStatus.leases, [](const auto& l) { return l.clientID == "app"; });
    run(c.refreshHelper());
    EXPECT_EQ(c.issue(), std::nullopt);
}

TEST_F(Lease, ConnectionLossReacquiresOnlyWhileALeaseIsHeld) {
    auto& c = make();
    c.startLoop();
    main.advance(1);
    const auto evaluations = snapshots->calls.size();
    gateway->eventStream.yield(HelperClientEvent::interrupted);
    main.runPending();
    EXPECT_EQ(snapshots->calls.size(), evaluations) << "no lease: nothing happens";

    run(c.start(SessionMode::manual()));
    gateway->helperStatus.leases.clear();
    gateway->eventStream.yield(HelperClientEvent::invalidated);
    main.runPending();
    EXPECT_EQ(gateway->count(Op::acquireLease), 2u);
    EXPECT_TRUE(c.isHoldingLease());
    EXPECT_TRUE(gateway->holdsAppLease());
}

TEST_F(Lease, StatusReadPushesADifferentFloorAndAFailedPushLeavesTheHelperReachable) {
    settingsStore->stored.emergencyFloorPercent = 10;
    auto& c = make();
    gateway->answerNext(Op::setEmergencyFloor, HelperErrorCode::timeout);
    run(c.refreshHelper());
    EXPECT_EQ(c.issue(), AppIssue::floorSyncFailed(HelperErrorCode::timeout));
    EXPECT_TRUE(c.helper().isReachable());
    EXPECT_EQ(c.helper().status()->emergencyFloorPercent, 8);
    run(c.refreshHelper());
    EXPECT_EQ(c.issue(), std::nullopt);
    EXPECT_EQ(c.helper().status()->emergencyFloorPercent, 10);
    const auto pushes = gateway->count(Op::setEmergencyFloor);
    run(c.refreshHelper());
    EXPECT_EQ(gateway->count(Op::setEmergencyFloor), pushes);
}

TEST_F(Lease, StatusIsReadAgainOnlyFifteenSecondsAfterTheLastRequest) {
    auto& c = make();
    run(c.tick());
    main.advance(14.9);
    run(c.tick());
    EXPECT_EQ(gateway->count(Op::status), 1u);
    main.advance(0.1);
    run(c.tick());
    EXPECT_EQ(gateway->count(Op::status), 2u);
}

TEST_F(Lease, MissingHelperIsAskedOncePerRecheckAndComesBackByItself) {
    gateway->failAll(HelperErrorCode::connectionFailed);
    auto& c = make();
    run(c.start(SessionMode::manual()));
    EXPECT_EQ(c.issue(), AppIssue::helperUnavailable());
    gateway->succeedAll();
    main.advance(15);
    run(c.tick());
    EXPECT_TRUE(c.helper().isReachable());
    EXPECT_EQ(c.issue(), std::nullopt);
}

TEST_F(Lease, SettlingWaitsForTheWorkUnderWayAndLeavesNothingWaiting) {
    auto& c = make();
    c.startLoop();
    main.advance(7); // the loop sleeps between evaluations
    gateway->delay = 2;
    auto command = c.start(SessionMode::manual()); // waits for the helper
    auto settled = c.settle();
    main.runPending();
    EXPECT_FALSE(settled.isReady()) << "the start is still under way";
    main.advance(10);
    EXPECT_TRUE(command.isReady());
    EXPECT_TRUE(settled.isReady());
    EXPECT_FALSE(c.isLoopRunning());
    EXPECT_EQ(controller.use_count(), 1) << "a loop or an operation still holds the controller";
    const auto evaluations = snapshots->calls.size();
    main.advance(60);
    EXPECT_EQ(snapshots->calls.size(), evaluations);
}

// A desktop action or the stop before the helper's removal waits for its command; at quit a command
// still waiting in the row never runs, and its caller is told so instead of waiting for ever.
TEST_F(Lease, SettlingAnswersTheCallersWhoseCommandsStillWait) {
    auto& c = make();
    gateway->delay = 2;
    c.perform(LumivaleCommand::on(), std::nullopt, AppController::CommandSource::url); // waits for the helper
    main.runPending();
    auto waiting = c.performAndWait(LumivaleCommand::off(), std::nullopt, AppController::CommandSource::desktopAction);
    auto settled = c.settle();
    main.advance(10);
    EXPECT_TRUE(settled.isReady());
    EXPECT_TRUE(waiting.isReady()) << "a command left in the row at quit still answers its caller";
}

TEST_F(Lease, ADayOfVirtualTimeWithTheLoopRunning) {
    settingsStore->stored.maxSessionDuration = std::nullopt;
    settingsStore->stored.autoModeProcesses = {"cargo"};
    auto& c = make();
    c.startLoop();
    const auto began = std::chrono::steady_clock::now();
    run(c.start(SessionMode::manual()));
    for (int hour = 0; hour < 24; ++hour) main.advance(3600);
    const auto took = std::chrono::steady_clock::now() - began;
    EXPECT_TRUE(c.session().state.isHolding());
    EXPECT_TRUE(c.isHoldingLease());
    EXPECT_EQ(gateway->count(Op::acquireLease), 1u);
    EXPECT_EQ(gateway->count(Op::renewLease), 86400u / 30);
    EXPECT_EQ(gateway->count(Op::status), 1u + 86400u / 15);
    EXPECT_EQ(reporter->published.size(), 1u + 86400u / 60);
    EXPECT_EQ(snapshots->calls.size(), 1u + 1 + 86400u / 5);
    // Not a timing assertion: a figure for whoever reads the log.
    std::printf("a day of virtual time took %.0f ms\n", std::chrono::duration<double, std::milli>(took).count());
}

} // namespace
} // namespace lumivale::doubles
