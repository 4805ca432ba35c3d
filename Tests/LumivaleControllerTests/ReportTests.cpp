// Warnings, notices, activity, history and the state report of the controller.
#include "ControllerFixture.h"
#include "LumivaleController/Testing/EnglishText.h"

namespace lumivale::doubles {
namespace {

using Reports = ControllerFixture;

TEST_F(Reports, EachWarningKindIsNotifiedOncePerSession) {
    snapshots->reading.isOnAC = false;
    snapshots->reading.isDischarging = true;
    snapshots->reading.batteryPercent = 24; // floor 20, warning margin 5
    auto& c = make();
    run(c.start(SessionMode::manual()));
    for (int i = 0; i < 10; ++i) {
        snapshots->reading.batteryPercent = 24 - (i % 3);
        main.advance(5);
        run(c.tick());
    }
    EXPECT_EQ(notifier->ids(), std::vector<std::string>{"warning.batteryApproachingFloor"});
    snapshots->reading.thermal = ThermalLevel::fair;
    main.advance(5);
    run(c.tick());
    ASSERT_FALSE(c.warnings().empty());
    EXPECT_EQ(notifier->ids(),
              (std::vector<std::string>{"warning.batteryApproachingFloor", "warning.thermalElevated"}));
    // A warning that goes and comes back in the same session is not notified again.
    snapshots->reading.thermal = ThermalLevel::nominal;
    main.advance(5);
    run(c.tick());
    snapshots->reading.thermal = ThermalLevel::fair;
    main.advance(5);
    run(c.tick());
    EXPECT_EQ(notifier->posted.size(), 2u);
    // A new start notifies both again.
    run(c.start(SessionMode::manual()));
    EXPECT_EQ(notifier->posted.size(), 4u);
    EXPECT_EQ(notifier->posted[2].title, notifier->posted[0].title);
}

TEST_F(Reports, WithNotificationsOffWarningsShowAndAreNotifiedOnceTurnedOn) {
    settingsStore->stored.notifyOnEnd = false;
    snapshots->reading.thermal = ThermalLevel::fair;
    auto& c = make();
    run(c.start(SessionMode::manual()));
    EXPECT_EQ(c.warnings().size(), 1u);
    EXPECT_TRUE(notifier->posted.empty());
    c.editSettings([](Settings& s) { s.notifyOnEnd = true; });
    main.advance(5);
    run(c.tick());
    EXPECT_EQ(notifier->ids(), std::vector<std::string>{"warning.thermalElevated"});
}

TEST_F(Reports, EndNoticeForEndsOtherThanAUserStopOrAnIdleAutoHold) {
    settingsStore->stored.autoModeGracePeriod = 0;
    auto& c = make();
    run(c.startTimer(1));
    main.advance(60);
    run(c.tick());
    EXPECT_EQ(c.session().state, SessionState::ended(SessionEndReason::timerElapsed()));
    EXPECT_EQ(notifier->ids(), (std::vector<std::string>{"warning.endingSoon", "ended"}));
    EXPECT_EQ(notifier->posted.back().title, doubles::englishText().tr("notify.ended.title"));
    EXPECT_EQ(notifier->posted.back().body, doubles::englishText().endReason(SessionEndReason::timerElapsed()));
    EXPECT_FALSE(c.isHoldingLease());
    EXPECT_TRUE(gateway->calls.back().forceSleep) << "released with force-sleep-if-lid-closed";
    notifier->posted.clear();

    run(c.start(SessionMode::manual()));
    run(c.stop());
    EXPECT_TRUE(notifier->posted.empty());

    snapshots->running = {"cargo"};
    run(c.setAuto(true));
    EXPECT_TRUE(c.session().state.isHolding());
    snapshots->running.clear();
    main.advance(5);
    run(c.tick());
    EXPECT_TRUE(c.session().state.isArmed());
    EXPECT_EQ(c.log().entries().back().endReason, SessionEndReason::autoIdle());
    EXPECT_TRUE(notifier->posted.empty());
}

TEST_F(Reports, ActivityIsHeldWhileASessionIsActiveOrALeaseIsHeld) {
    auto& c = make();
    run(c.tick());
    EXPECT_FALSE(activity->held);
    run(c.start(SessionMode::manual()));
    EXPECT_TRUE(activity->held);
    EXPECT_EQ(activity->reasons, std::vector<std::string>{AppController::activityReason});
    gateway->answerNext(Op::releaseLease, HelperErrorCode::timeout);
    run(c.stop());
    EXPECT_FALSE(activity->held);
    EXPECT_EQ(activity->begins, 1);
    EXPECT_EQ(activity->ends, 1);
}

TEST_F(Reports, LeaseReasonNamesTheModeAndInAutoModeTheRunningWatchedProcesses) {
    settingsStore->stored.autoModeProcesses = {"python", "node", "cargo"};
    auto& c = make();
    run(c.startTimer(5));
    EXPECT_EQ(gateway->calls.back().reason, "app: timer");
    run(c.start(SessionMode::manual()));
    EXPECT_EQ(gateway->count(Op::acquireLease), 1u) << "the held lease is kept across starts";
    EXPECT_EQ(c.leaseReason(), "app: manual");
    EXPECT_EQ(c.leaseReason(), "app: manual");
    run(c.start(SessionMode::whileCommand("t")));
    EXPECT_EQ(c.leaseReason(), "app: command");
    run(c.stop());
    snapshots->running = {"cargo", "python"};
    run(c.setAuto(true));
    EXPECT_EQ(gateway->calls.back().reason, "app: auto (python, cargo)");
    // In the grace period after all demand ended, nothing is named.
    snapshots->running.clear();
    main.advance(5);
    run(c.tick());
    EXPECT_EQ(c.leaseReason(), "app: auto ()");
}

TEST_F(Reports, StateReportRoundsTheRemainingTimeAndIsThrottledWhileUnchanged) {
    auto& c = make();
    run(c.startTimer(2));
    main.advance(59);
    run(c.tick()); // 61 s left
    EXPECT_EQ(reporter->published.back().remaining, 120);
    const auto count = reporter->published.size();
    main.advance(0.5);
    run(c.tick());
    EXPECT_EQ(reporter->published.size(), count) << "unchanged content within 60 s";
    main.advance(58.5);
    run(c.tick()); // 2 s left
    EXPECT_EQ(reporter->published.back().remaining, 60);

    run(c.start(SessionMode::manual()));
    c.editSettings([](Settings& s) { s.maxSessionDuration = std::nullopt; });
    main.advance(5);
    run(c.tick());
    const auto steady = reporter->published.size();
    main.advance(5);
    run(c.tick());
    EXPECT_EQ(reporter->published.size(), steady);
    const Date last = reporter->published.back().updatedAt;
    main.advance(last + 60 - now());
    run(c.tick());
    EXPECT_EQ(reporter->published.size(), steady + 1);
    EXPECT_EQ(reporter->published.back().updatedAt, now());
}

TEST_F(Reports, StateReportFieldsFollowTheSessionAndTheHelper) {
    gateway->failAll(HelperErrorCode::connectionFailed);
    auto& c = make();
    run(c.tick());
    const auto& missing = reporter->published.back();
    EXPECT_EQ(missing.status, "helperMissing");
    EXPECT_EQ(missing.mode, std::nullopt);
    EXPECT_EQ(missing.endReason, std::nullopt);

    gateway->succeedAll();
    settingsStore->stored.autoModeProcesses = {"python"};
    settingsStore->stored.thermalCutoff = ThermalLevel::serious;
    auto& d = make();
    snapshots->running = {"python"};
    run(d.setAuto(true));
    const Date since = *d.session().holdingSince;
    const auto& holding = reporter->published.back();
    EXPECT_EQ(holding.status, "holding");
    EXPECT_EQ(holding.mode, "auto");
    EXPECT_TRUE(holding.holdingLease);
    EXPECT_EQ(holding.watchedProcessesRunning, std::vector<std::string>{"python"});
    EXPECT_EQ(holding.holdingSince, since);
    snapshots->reading.thermal = ThermalLevel::serious;
    main.advance(5);
    run(d.tick());
    const auto& ended = reporter->published.back();
    EXPECT_EQ(ended.status, "ended");
    EXPECT_EQ(ended.mode, "auto");
    EXPECT_EQ(ended.endReason, "thermal");
    EXPECT_EQ(ended.holdingSince, since);
    EXPECT_FALSE(ended.holdingLease);
    EXPECT_EQ(ended.remaining, std::nullopt);
}

TEST_F(Reports, ClearingTheHistoryDuringAHoldKeepsTheRunningHold) {
    auto& c = make();
    run(c.start(SessionMode::manual()));
    run(c.start(SessionMode::manual()));
    ASSERT_EQ(c.log().entries().size(), 1u);
    const auto saves = logStore->saveCount;
    c.clearHistory();
    EXPECT_TRUE(c.log().entries().empty());
    EXPECT_EQ(logStore->saveCount, saves + 1);
    EXPECT_TRUE(logStore->stored.entries().empty());
    run(c.stop());
    EXPECT_EQ(c.log().entries().size(), 1u);
    EXPECT_EQ(logStore->stored, c.log());
}

TEST_F(Reports, WithoutOptionalPortsNothingIsPublishedOrBegun) {
    auto& c = make(false);
    run(c.start(SessionMode::manual()));
    run(c.stop());
    EXPECT_TRUE(reporter->published.empty());
    EXPECT_EQ(c.lastReport(), std::nullopt);
    EXPECT_EQ(activity->begins, 0);
}

} // namespace
} // namespace lumivale::doubles
