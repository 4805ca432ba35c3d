#include "LumivaleCore/SessionEngine.h"

#include <gtest/gtest.h>

#include <cmath>

namespace lumivale {
namespace {

const Date T{1'000'000};

SystemSnapshot onAC() { return SystemSnapshot{.batteryPercent = 90, .isOnAC = true, .hasBattery = true}; }
SystemSnapshot onBattery(std::optional<std::int64_t> percent) {
    return SystemSnapshot{.batteryPercent = percent, .isOnAC = false, .hasBattery = true};
}
SystemSnapshot withProcess(std::string name) {
    SystemSnapshot snapshot = onAC();
    snapshot.runningProcesses = {std::move(name)};
    return snapshot;
}

Session started(SessionMode mode, Date at = T) {
    Session session(std::move(mode));
    session.start(at);
    return session;
}

// Runs one session through a timeline of readings, feeding each evaluation's session to the next.
struct Timeline {
    explicit Timeline(Session started) : session(std::move(started)) {}

    Session session;
    Settings settings = Settings().validated();
    std::vector<AgentActivity> agents;

    Evaluation at(double offset, const SystemSnapshot& snapshot = onAC()) {
        Evaluation evaluation = SessionEngine::evaluate(session, snapshot, settings, agents, T + offset);
        session = evaluation.session;
        return evaluation;
    }
};

TEST(SessionEngine, InactiveSessionsAreReturnedUnchanged) {
    const Session idle(SessionMode::manual());
    const auto idleResult = SessionEngine::evaluate(idle, onAC(), Settings(), {}, T);
    EXPECT_EQ(idleResult, (Evaluation{.session = idle}));

    Session ended = started(SessionMode::manual());
    ended.end(SessionEndReason::userStopped(), T);
    const auto endedResult = SessionEngine::evaluate(ended, onBattery(1), Settings(), {}, T + 5);
    EXPECT_EQ(endedResult, (Evaluation{.session = ended, .endReason = SessionEndReason::userStopped()}));
}

TEST(SessionEngine, StopOrderWhenSeveralStopsHold) {
    struct Case {
        SystemSnapshot snapshot;
        bool onlyOnAC;
        SessionEndReason expected;
    };
    SystemSnapshot everything = onBattery(10);
    everything.thermal = ThermalLevel::critical;
    everything.isLowPowerMode = true;
    SystemSnapshot hotUnpluggedLowPower = onBattery(50);
    hotUnpluggedLowPower.thermal = ThermalLevel::serious;
    hotUnpluggedLowPower.isLowPowerMode = true;
    SystemSnapshot unpluggedLowPower = onBattery(50);
    unpluggedLowPower.isLowPowerMode = true;
    SystemSnapshot lowPowerOnly = onAC();
    lowPowerOnly.isLowPowerMode = true;
    const Case cases[] = {
        {everything, true, SessionEndReason::batteryFloor(10)},
        {hotUnpluggedLowPower, true, SessionEndReason::thermal(ThermalLevel::serious)},
        {unpluggedLowPower, true, SessionEndReason::unplugged()},
        {unpluggedLowPower, false, SessionEndReason::lowPowerMode()},
        {lowPowerOnly, true, SessionEndReason::lowPowerMode()},
        {onAC(), true, SessionEndReason::timerElapsed()},
    };
    for (const auto& c : cases) {
        Timeline timeline{started(SessionMode::timed(T + 10))};
        timeline.settings.onlyOnAC = c.onlyOnAC;
        const auto result = timeline.at(10, c.snapshot);
        EXPECT_TRUE(result.endedNow);
        EXPECT_FALSE(result.keepAwake);
        EXPECT_EQ(result.endReason, c.expected) << c.expected.id();
        ASSERT_TRUE(result.completedHold);
        EXPECT_EQ(result.completedHold->endReason, c.expected);
    }
}

TEST(SessionEngine, BatteryFloorBoundariesAndWarnings) {
    Timeline atFloor{started(SessionMode::manual())};
    atFloor.at(0, onBattery(30));
    const auto ended = atFloor.at(5, onBattery(20));
    EXPECT_EQ(ended.endReason, SessionEndReason::batteryFloor(20));
    EXPECT_EQ(ended.completedHold->minBatteryPercent, 20); // the ending reading counts

    Timeline near{started(SessionMode::manual())};
    EXPECT_EQ(near.at(0, onBattery(25)).warnings,
              std::vector<SessionWarning>{SessionWarning::batteryApproachingFloor(25, 20)});
    EXPECT_TRUE(near.at(5, onBattery(26)).warnings.empty());

    // On AC the battery drains only when it is known to discharge.
    SystemSnapshot dischargingOnAC = onAC();
    dischargingOnAC.batteryPercent = 20;
    EXPECT_TRUE(near.at(10, dischargingOnAC).keepAwake);
    dischargingOnAC.isDischarging = true;
    EXPECT_EQ(near.at(15, dischargingOnAC).endReason, SessionEndReason::batteryFloor(20));
}

TEST(SessionEngine, BatteryUnknownNeedsThreeReadingsAndSixtySeconds) {
    Timeline timeline{started(SessionMode::manual())};
    for (double offset : {0.0, 5.0, 10.0}) {
        const auto result = timeline.at(offset, onBattery(std::nullopt));
        EXPECT_TRUE(result.keepAwake) << offset;
        EXPECT_EQ(result.warnings, std::vector<SessionWarning>{SessionWarning::batteryUnknown()});
    }
    EXPECT_TRUE(timeline.at(59.9, onBattery(std::nullopt)).keepAwake);
    EXPECT_EQ(timeline.at(60, onBattery(std::nullopt)).endReason, SessionEndReason::batteryUnknown());

    // Two readings over a long time are not enough; a reading with a percentage clears the run.
    Timeline sparse{started(SessionMode::manual())};
    sparse.at(0, onBattery(std::nullopt));
    EXPECT_TRUE(sparse.at(120, onBattery(std::nullopt)).keepAwake);
    sparse.at(121, onBattery(50));
    EXPECT_EQ(sparse.session.batteryUnknownStreak, std::nullopt);
    sparse.at(200, onBattery(std::nullopt));
    sparse.at(201, onBattery(std::nullopt));
    EXPECT_TRUE(sparse.at(202, onBattery(std::nullopt)).keepAwake);

    // On AC with no discharge known and no percentage: no streak, no warning.
    SystemSnapshot unknownOnAC = onAC();
    unknownOnAC.batteryPercent.reset();
    Timeline plugged{started(SessionMode::manual())};
    for (double offset : {0.0, 30.0, 90.0}) EXPECT_TRUE(plugged.at(offset, unknownOnAC).warnings.empty());
    EXPECT_EQ(plugged.session.batteryUnknownStreak, std::nullopt);
}

TEST(SessionEngine, ClockSteppingBackKeepsElapsedTimes) {
    Timeline timeline{started(SessionMode::manual())};
    timeline.session.lastWatchedProcessSeenAt = T;
    timeline.session.batteryUnknownStreak = BatteryUnknownStreak{T, 1};
    timeline.at(-100, onBattery(std::nullopt));
    EXPECT_EQ(timeline.session.holdingSince, T - 100);
    EXPECT_EQ(timeline.session.lastWatchedProcessSeenAt, T - 100);
    EXPECT_EQ(timeline.session.batteryUnknownStreak->since, T - 100);
    EXPECT_EQ(timeline.session.lastEvaluatedAt, T - 100);
    EXPECT_EQ(timeline.session.startedAt, T);

    timeline.at(-101); // a step of one second is not corrected
    EXPECT_EQ(timeline.session.holdingSince, T - 100);
    EXPECT_EQ(timeline.session.lastEvaluatedAt, T - 101);

    Timeline timed{started(SessionMode::timed(T + 60))};
    const auto jumped = timed.at(3600);
    EXPECT_EQ(jumped.endReason, SessionEndReason::timerElapsed());
}

TEST(SessionEngine, EndingSoonCountsToTheNearestDeadline) {
    Timeline timed{started(SessionMode::timed(T + 1000))};
    EXPECT_TRUE(timed.at(699).warnings.empty());
    EXPECT_EQ(timed.at(700).warnings, std::vector<SessionWarning>{SessionWarning::endingSoon(300)});
    EXPECT_EQ(timed.at(1000).endReason, SessionEndReason::timerElapsed());

    Timeline limited{started(SessionMode::timed(T + 10000))};
    limited.settings.maxSessionDuration = 600;
    EXPECT_EQ(limited.at(400).warnings, std::vector<SessionWarning>{SessionWarning::endingSoon(200)});
}

TEST(SessionEngine, MaximumDurationCountsFromTheHold) {
    Timeline limited{started(SessionMode::manual())};
    EXPECT_TRUE(limited.at(28799.9).keepAwake);
    const auto ended = limited.at(28800);
    EXPECT_EQ(ended.endReason, SessionEndReason::maxDurationReached());
    EXPECT_EQ(ended.completedHold->start, T);

    Timeline unlimited{started(SessionMode::manual())};
    unlimited.settings.maxSessionDuration.reset();
    const auto forever = unlimited.at(1e7);
    EXPECT_TRUE(forever.keepAwake);
    EXPECT_TRUE(forever.warnings.empty());

    // In auto mode every hold has its own limit.
    Timeline automatic{started(SessionMode::automatic())};
    automatic.settings.maxSessionDuration = 1000;
    automatic.settings.autoModeGracePeriod = 0;
    automatic.at(0, withProcess("cargo"));
    automatic.at(900);
    EXPECT_TRUE(automatic.at(950, withProcess("cargo")).keepAwake);
    EXPECT_EQ(automatic.session.holdingSince, T + 950);
    EXPECT_TRUE(automatic.at(1900, withProcess("cargo")).keepAwake);
}

TEST(SessionEngine, AutoModeGracePeriodAndOneEntryPerHold) {
    Timeline timeline{started(SessionMode::automatic())};
    EXPECT_FALSE(timeline.at(0).keepAwake);
    const auto holding = timeline.at(5, withProcess("Cargo"));
    EXPECT_TRUE(holding.keepAwake);
    EXPECT_EQ(timeline.session.holdingSince, T + 5);
    EXPECT_TRUE(timeline.at(124).keepAwake); // last demand 119 s ago
    const auto idle = timeline.at(125);      // 120 s ago
    EXPECT_FALSE(idle.keepAwake);
    EXPECT_FALSE(idle.endedNow);
    ASSERT_TRUE(idle.completedHold);
    EXPECT_EQ(idle.completedHold->endReason, SessionEndReason::autoIdle());
    EXPECT_EQ(idle.completedHold->start, T + 5);
    EXPECT_EQ(idle.completedHold->mode, SessionModeKind::automatic);
    EXPECT_FALSE(timeline.at(130).completedHold);
    EXPECT_EQ(timeline.session.state, SessionState::armed());

    Timeline noGrace{started(SessionMode::automatic())};
    noGrace.settings.autoModeGracePeriod = 0;
    noGrace.at(0, withProcess("cargo"));
    EXPECT_TRUE(noGrace.at(1).completedHold);
}

TEST(SessionEngine, ArmedSessionsStopWithoutHistory) {
    Timeline timeline{started(SessionMode::automatic())};
    const auto result = timeline.at(0, onBattery(20));
    EXPECT_EQ(result.endReason, SessionEndReason::batteryFloor(20));
    EXPECT_TRUE(result.endedNow);
    EXPECT_FALSE(result.completedHold);
}

TEST(SessionEngine, HookIntegratedAgentsAreJudgedByEvents) {
    Settings settings = Settings().validated();
    settings.hookIntegratedAgents = {"claude"};
    const auto activity = [](double ageOffset) {
        return AgentActivity{"claude", "s", std::nullopt, AgentState::working, T + ageOffset, T};
    };
    EXPECT_FALSE(SessionEngine::autoModeDemand(withProcess("CLAUDE"), settings, {}, T));
    EXPECT_TRUE(SessionEngine::autoModeDemand(withProcess("Codex"), settings, {}, T));
    EXPECT_TRUE(SessionEngine::autoModeDemand(onAC(), settings, {activity(-30)}, T));
    EXPECT_FALSE(SessionEngine::autoModeDemand(onAC(), settings, {activity(10)}, T)); // 10 s in the future
    EXPECT_FALSE(SessionEngine::autoModeDemand(onAC(), settings, {activity(-1800)}, T));
}

// Names are text, and text equality is canonical equivalence: the settings, the watch list and the
// hook-integrated agents must all agree on it.
TEST(SessionEngine, CanonicallyEquivalentNamesAreOneName) {
    const struct {
        const char* watched;
        const char* other;
        bool same;
    } cases[] = {
        {"caf\xc3\xa9", "cafe\xcc\x81", true},   // precomposed and decomposed é
        {"\xc3\xa5gent", "a\xcc\x8agent", true}, // å and a + ring above
        {"\xe2\x84\xaa"
         "ube",
         "Kube", true},                    // the Kelvin sign decomposes to K
        {"\xef\xac\x81nd", "find", false}, // a compatibility ligature is another text
        {"caf\xc3\xa9", "cafe", false},
    };
    for (const auto& c : cases) {
        Settings a, b;
        a.autoModeProcesses = {c.watched};
        b.autoModeProcesses = {c.other};
        EXPECT_EQ(a == b, c.same) << c.other;
        a.hookIntegratedAgents = {c.watched};
        b.hookIntegratedAgents = {c.other};
        b.autoModeProcesses = {c.watched};
        EXPECT_EQ(a == b, c.same) << c.other;

        Settings watching;
        watching.autoModeProcesses = {c.watched};
        EXPECT_EQ(SessionEngine::autoModeDemand(withProcess(c.other), watching, {}, T), c.same) << c.other;
        watching.hookIntegratedAgents = {c.other}; // an agent with hooks is judged by its events instead
        EXPECT_EQ(SessionEngine::autoModeDemand(withProcess(c.watched), watching, {}, T), !c.same) << c.other;
    }
}

TEST(SessionEngine, HoldStatisticsAndThermalWarning) {
    Timeline timeline{started(SessionMode::manual())};
    SystemSnapshot warm = onBattery(60);
    warm.thermal = ThermalLevel::fair;
    EXPECT_EQ(timeline.at(0, warm).warnings,
              std::vector<SessionWarning>{SessionWarning::thermalElevated(ThermalLevel::fair)});
    timeline.at(5, onBattery(70));
    EXPECT_EQ(timeline.session.stats, (HoldStats{60, ThermalLevel::fair}));
    SystemSnapshot noBattery = onAC();
    noBattery.hasBattery = false;
    noBattery.batteryPercent = 1;
    timeline.at(10, noBattery);
    EXPECT_EQ(timeline.session.stats.minBatteryPercent, 60); // a machine without a battery does not count
    timeline.settings.onlyOnAC = true;
    SystemSnapshot desktop = noBattery;
    desktop.isOnAC = false;
    EXPECT_TRUE(timeline.at(15, desktop).keepAwake); // never "unplugged" without a battery
}

TEST(SessionEngine, NotANumberComparisonsAreFalse) {
    Timeline timeline{started(SessionMode::manual())};
    timeline.settings.maxSessionDuration = std::nan("");
    const auto result = timeline.at(1e6);
    EXPECT_TRUE(result.keepAwake);
    EXPECT_TRUE(result.warnings.empty());
}

} // namespace
} // namespace lumivale
