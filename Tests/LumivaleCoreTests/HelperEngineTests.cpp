/*
 * Checks the engine that decides, from leases, a power reading and the time, what to do with the
 * sleep-disabled setting and when to force sleep. Its calls return a HelperDecision whose actions
 * are compared with a few named sequences; carrying them out is left to the caller. Between calls
 * the engine keeps its leases, the holds carried over from a previous process, a pending forced
 * sleep and the going-down window. Readings and instants are passed in, so a test must itself
 * report the setting as off after a clear. Refusals are thrown and must leave the engine equal to
 * an earlier copy.
 */
#include "LumivaleCore/ClamshellMode.h"
#include "LumivaleCore/EmergencyCauseCoding.h"
#include "LumivaleCore/HelperActionCoding.h"
#include "LumivaleCore/HelperEngine.h"
#include "LumivaleCore/PowerSnapshotCoding.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace lumivale {

// Readable actions in failure messages.
void PrintTo(const HelperAction& action, std::ostream* out) { *out << action.description(); }

namespace {

using Actions = std::vector<HelperAction>;

// The expected sequences come from HelperAction itself, so these tests pin which one is chosen and
// not the steps inside it. hold turns the setting on, clear turns it off.
const Actions hold = HelperAction::holdSequence();
const Actions clear = HelperAction::clearSequence();
const Actions sleepSeq = HelperAction::sleepSequence();
const Actions clearAndSleep = HelperAction::clearAndSleepSequence();
const Actions none;

// Seconds on a made-up monotonic clock; a test can start anywhere, as differences between instants
// are what count.
MonotonicInstant at(double seconds) { return MonotonicInstant{seconds}; }

// The daemon's values.
HelperPolicy daemonPolicy() { return HelperPolicy(HelperPolicy::daemonSettings); }
// Engines can be copied and compared, which the tests use to show that a refused call changed
// nothing.
HelperEngine daemonEngine() { return HelperEngine(daemonPolicy(), LeaseBook()); }

// A hold carried over from a process that named no client.
std::vector<CarriedLease> unnamed(MonotonicInstant until) { return {CarriedLease{.until = until}}; }

// A laptop on AC power with a full battery.
PowerSnapshot machine(std::optional<bool> lidClosed, bool sleepDisabled) {
    // An absent lidClosed means the lid's state is unknown, which is a case of its own: ordinary
    // sleeps need a lid known to be closed, emergency ones just need one not known to be open.
    return PowerSnapshot{.batteryPercent = 100,
                         .isOnAC = true,
                         .hasBattery = true,
                         .lidClosed = lidClosed,
                         .sleepDisabled = sleepDisabled};
}

// Being off AC is enough to make the battery drain, so isDischarging can stay absent.
PowerSnapshot drainingBattery(std::int64_t percent, std::optional<bool> lidClosed, bool sleepDisabled) {
    auto power = machine(lidClosed, sleepDisabled);
    power.isOnAC = false;
    power.batteryPercent = percent;
    return power;
}

// Stays on AC with a full battery, so that heat is the sole possible cause of an emergency.
PowerSnapshot critical(std::optional<bool> lidClosed, bool sleepDisabled) {
    auto power = machine(lidClosed, sleepDisabled);
    power.thermal = ThermalLevel::critical;
    return power;
}

// On AC with an external display where closing the lid does not sleep.
PowerSnapshot clamshellDesk(bool sleepDisabled) {
    auto power = machine(true, sleepDisabled);
    power.clamshellCausesSleep = false;
    return power;
}

// Turns a thrown refusal into a value that can be compared. An empty result means the call went
// through; other exception types are not caught and fail the test.
template <class Call> std::optional<HelperEngineError::Code> engineErrorOf(Call&& call) {
    try {
        call();
    } catch (const HelperEngineError& error) {
        return error.code();
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// Vocabulary

TEST(PowerSnapshot, BatteryDrainsOnBatteryPowerOrWhenKnownToDischargeOnAC) {
    struct Case {
        bool hasBattery;
        bool isOnAC;
        std::optional<bool> isDischarging;
        bool draining;
    };
    // Off AC the battery drains even if it is reported as not discharging. On AC an explicit
    // report of discharging is needed, and an unknown flow does not count. Without a battery the
    // answer is no, whatever the other fields say.
    const Case cases[] = {
        {true, true, std::nullopt, false}, {true, true, true, true},   {true, true, false, false},
        {true, false, std::nullopt, true}, {true, false, false, true}, {false, false, true, false},
        {false, true, true, false},
    };
    for (const auto& c : cases) {
        const PowerSnapshot power{.isOnAC = c.isOnAC, .hasBattery = c.hasBattery, .isDischarging = c.isDischarging};
        EXPECT_EQ(power.isBatteryDraining(), c.draining) << power.description();
    }
}

TEST(PowerSnapshot, DescribesEveryFieldInOrderAndCodesAsJSON) {
    const PowerSnapshot power{.batteryPercent = 42,
                              .isOnAC = false,
                              .hasBattery = true,
                              .lidClosed = true,
                              .sleepDisabled = true,
                              .isDischarging = true,
                              .thermal = ThermalLevel::serious};
    EXPECT_EQ(power.description(),
              "PowerSnapshot(batteryPercent: 42, isOnAC: false, hasBattery: true, lidClosed: true, "
              "clamshellCausesSleep: absent, sleepDisabled: true, isCharging: absent, isDischarging: true, "
              "thermal: serious)");
    // The description spells out missing values as absent, while the JSON leaves their keys out
    // and sorts the rest.
    EXPECT_EQ(json::writeCompact(toJSON(power)),
              R"({"batteryPercent":42,"hasBattery":true,"isDischarging":true,"isOnAC":false,"lidClosed":true,)"
              R"("sleepDisabled":true,"thermal":"serious"})");
    EXPECT_EQ(powerSnapshotFromJSON(toJSON(power)), power);
    EXPECT_EQ(powerSnapshotFromJSON(toJSON(PowerSnapshot{})), PowerSnapshot{});
    // Names of thermal levels are case-sensitive; an unknown one must throw, not fall back to a
    // harmless level.
    EXPECT_THROW(powerSnapshotFromJSON(
                     json::parse(R"({"isOnAC":true,"hasBattery":true,"sleepDisabled":false,"thermal":"Critical"})")),
                 json::DecodingError);
    // The percentage must be a whole number. 50.5 is refused and not rounded.
    EXPECT_THROW(
        powerSnapshotFromJSON(json::parse(
            R"({"batteryPercent":50.5,"isOnAC":true,"hasBattery":true,"sleepDisabled":false,"thermal":"fair"})")),
        json::DecodingError);
}

TEST(HelperAction, CodesAsOneMemberObjects) {
    // The action's name is the single key and its flag sits under "_0". An action without a flag
    // still gets an object, an empty one.
    EXPECT_EQ(json::writeCompact(toJSON(HelperAction::setSleepDisabled(true))), R"({"setSleepDisabled":{"_0":true}})");
    EXPECT_EQ(json::writeCompact(toJSON(HelperAction::forceSleep())), R"({"forceSleep":{}})");
    for (const auto& action :
         {HelperAction::setSleepDisabled(false), HelperAction::verifySleepDisabled(true), HelperAction::forceSleep()})
        EXPECT_EQ(helperActionFromJSON(toJSON(action)), action);
    // Two ways to be malformed: an unknown action name, and a known action whose flag is missing.
    EXPECT_THROW(helperActionFromJSON(json::parse(R"({"sleep":{}})")), json::DecodingError);
    EXPECT_THROW(helperActionFromJSON(json::parse(R"({"verifySleepDisabled":{}})")), json::DecodingError);
    // Setting and verifying carry the same flag here, so the kind has to take part in the
    // comparison.
    EXPECT_NE(HelperAction::setSleepDisabled(true), HelperAction::verifySleepDisabled(true));
    EXPECT_EQ(toJSON(EmergencyCause::batteryFloor), "batteryFloor");
    EXPECT_EQ(decodeEmergencyCause("thermal", "cause"), EmergencyCause::thermal);
    EXPECT_THROW(decodeEmergencyCause("heat", "cause"), json::DecodingError);
}

TEST(ClamshellMode, KeepsAwakeOnlyOnACWithADisplayWhenTheLidDoesNotSleepAndTheSettingIsOff) {
    // This reading meets each condition, and the variants below break one at a time.
    const auto desk = clamshellDesk(false);
    EXPECT_TRUE(ClamshellMode::keepsMacAwake(desk, true));
    EXPECT_FALSE(ClamshellMode::keepsMacAwake(desk, false));
    auto unknown = desk;
    // Not knowing whether a closed lid causes sleep is not the same as knowing that it does not.
    unknown.clamshellCausesSleep.reset();
    EXPECT_FALSE(ClamshellMode::keepsMacAwake(unknown, true));
    auto sleeps = desk;
    sleeps.clamshellCausesSleep = true;
    EXPECT_FALSE(ClamshellMode::keepsMacAwake(sleeps, true));
    EXPECT_FALSE(ClamshellMode::keepsMacAwake(clamshellDesk(true), true));
    auto onBattery = desk;
    onBattery.isOnAC = false;
    EXPECT_FALSE(ClamshellMode::keepsMacAwake(onBattery, true));
}

TEST(HelperEngineError, ConvertsLeaseErrorsToTheirNamesakes) {
    const std::pair<LeaseError::Code, HelperEngineError::Code> pairs[] = {
        {LeaseError::unknownClient, HelperEngineError::unknownClient},
        {LeaseError::invalidTTL, HelperEngineError::invalidTTL},
        {LeaseError::invalidClientID, HelperEngineError::invalidClientID},
        {LeaseError::tooManyClients, HelperEngineError::tooManyClients},
        {LeaseError::userShareTaken, HelperEngineError::userShareTaken},
    };
    for (const auto& [from, to] : pairs) {
        const HelperEngineError converted{LeaseError(from)};
        EXPECT_EQ(converted.code(), to);
        // The names must agree as well as the codes, so the text of an error does not change when
        // the engine passes it on.
        EXPECT_EQ(converted.name(), LeaseError(from).name());
    }
    EXPECT_STREQ(HelperEngineError(HelperEngineError::invalidEmergencyFloor).what(), "invalidEmergencyFloor");

    // A default decision means that nothing happened. Other tests compare against HelperDecision{}
    // and rely on these defaults.
    const HelperDecision decision;
    EXPECT_TRUE(decision.actions.empty() && decision.expired.empty() && decision.emergencyReleased.empty());
    EXPECT_FALSE(decision.isEmergency() || decision.sleepIsEmergency || decision.sleepExternalDisplay);
}

// ---------------------------------------------------------------------------------------------
// Policy

TEST(HelperPolicy, ClampsItsFloorAndAttemptsAndRefusesFloorsOutsideTheRange) {
    // Starts from the daemon's settings and changes one of them, so the result shows the effect of
    // that one.
    const auto with = [](auto change) {
        HelperPolicy::Settings settings = HelperPolicy::daemonSettings;
        change(settings);
        return HelperPolicy(settings);
    };
    // The constructor moves values into range: 50 becomes 20, 0 becomes 3, and zero attempts
    // become one. The setter tested below refuses such floors instead.
    EXPECT_EQ(with([](auto& s) { s.emergencyFloorPercent = 50; }).emergencyFloorPercent(), 20);
    EXPECT_EQ(with([](auto& s) { s.emergencyFloorPercent = 0; }).emergencyFloorPercent(), 3);
    EXPECT_EQ(with([](auto& s) { s.forceSleepMaxAttempts = 0; }).forceSleepMaxAttempts, 1);
    EXPECT_EQ(daemonPolicy().thermalCutoff(), ThermalLevel::critical);

    auto policy = daemonPolicy();
    // 4294967304 is 2 to the power of 32 plus 8. Narrowed to 32 bits before the check it would
    // turn into 8 and be accepted, so the range has to be checked on the full 64-bit value.
    for (const std::int64_t refused : std::vector<std::int64_t>{2, 21, -1, 4'294'967'304}) {
        EXPECT_EQ(engineErrorOf([&] { policy.setEmergencyFloor(refused); }), HelperEngineError::invalidEmergencyFloor);
        EXPECT_EQ(policy, daemonPolicy());
    }
    // Both ends of the range, 3 and 20, are accepted.
    policy.setEmergencyFloor(20);
    EXPECT_EQ(policy.emergencyFloorPercent(), 20);
    policy.setEmergencyFloor(3);
    EXPECT_EQ(policy.emergencyFloorPercent(), 3);
}

TEST(HelperPolicy, NamesTheEmergencyCauseWithTheBatteryFirst) {
    struct Case {
        const char* name;
        PowerSnapshot power;
        std::optional<EmergencyCause> cause;
    };
    // At 5 percent the battery is below the floor, so on AC the answer depends on the flow alone:
    // known discharging is an emergency, an unknown flow is not.
    auto onACDischarging = machine(false, false);
    onACDischarging.batteryPercent = 5;
    onACDischarging.isDischarging = true;
    auto onACUnknownFlow = onACDischarging;
    onACUnknownFlow.isDischarging.reset();
    auto unknownPercent = drainingBattery(5, false, false);
    unknownPercent.batteryPercent.reset();
    auto both = drainingBattery(8, false, false);
    both.thermal = ThermalLevel::critical;
    auto serious = machine(false, false);
    serious.thermal = ThermalLevel::serious;
    // The daemon's floor is 8 and counts itself: 8 percent is an emergency, 9 is not. An unknown
    // percentage raises none. If the battery and the heat both qualify, the battery is named.
    const Case cases[] = {
        {"at the floor", drainingBattery(8, false, false), EmergencyCause::batteryFloor},
        {"above the floor", drainingBattery(9, false, false), std::nullopt},
        {"on AC, discharging", onACDischarging, EmergencyCause::batteryFloor},
        {"on AC, flow unknown", onACUnknownFlow, std::nullopt},
        {"unknown percentage", unknownPercent, std::nullopt},
        {"critical", critical(false, false), EmergencyCause::thermal},
        {"serious", serious, std::nullopt},
        {"both", both, EmergencyCause::batteryFloor},
    };
    for (const auto& c : cases) EXPECT_EQ(daemonPolicy().emergencyCause(c.power), c.cause) << c.name;
}

// ---------------------------------------------------------------------------------------------
// Start

TEST(HelperEngine, StartWithTheSettingLeftOnAndTheLidClosedSleepsAfterTheGrace) {
    auto engine = daemonEngine();
    // Taken before start to show that start empties the book; a lease from before does not survive
    // it.
    engine.acquire("stale", 1, 60, "", machine(false, false), at(0));
    // The setting is on with no lease behind it, so start clears it at once. Sleep follows after a
    // grace of 15 s, at 115, which leaves clients time to come back.
    const auto decision = engine.start(machine(true, true), at(100));
    EXPECT_EQ(decision, HelperDecision{.actions = clear});
    EXPECT_TRUE(engine.leases().leases().empty());
    EXPECT_EQ(engine.nextDeadline(), at(115));

    // After the clear the setting reads off. What makes the following ticks sleep is the pending
    // attempt, not the reading.
    const auto closedOff = machine(true, false);
    EXPECT_EQ(engine.tick(closedOff, at(114.99)).actions, none);
    // The first attempt and two retries, each 60 s after the tick on which the previous one fired.
    for (const double t : {115.0, 175.0, 235.0}) {
        EXPECT_EQ(engine.tick(closedOff, at(t - 0.01)).actions, none) << t;
        const auto due = engine.tick(closedOff, at(t));
        EXPECT_EQ(due.actions, sleepSeq) << t;
        EXPECT_FALSE(due.sleepIsEmergency || due.sleepExternalDisplay);
    }
    // 115, 175 and 235 used up the three attempts, so 295, where a fourth would fall, passes
    // without one.
    EXPECT_EQ(engine.nextDeadline(), std::nullopt);
    EXPECT_EQ(engine.tick(closedOff, at(295)).actions, none);
}

TEST(HelperEngine, StartArmsNothingWithoutAStraySettingOrAKnownClosedLid) {
    struct Case {
        const char* name;
        PowerSnapshot power;
        bool goingDown;
    };
    // Each case lacks one thing the delayed sleep needs: a lid known to be closed, the setting
    // found on, or a system that is not going down. The clear is issued in all four, even with the
    // setting already off.
    const Case cases[] = {
        {"lid unknown", machine(std::nullopt, true), false},
        {"lid open", machine(false, true), false},
        {"setting off", machine(true, false), false},
        {"going down", machine(true, true), true},
    };
    for (const auto& c : cases) {
        auto engine = daemonEngine();
        // Comes before start, and its window still covers the start at 10 s.
        if (c.goingDown) engine.systemWillGoDown(at(0));
        EXPECT_EQ(engine.start(c.power, at(10)).actions, clear) << c.name;
        EXPECT_EQ(engine.nextDeadline(), std::nullopt) << c.name;
    }
}

TEST(HelperEngine, ALeaseBeforeTheGraceEndsCancelsTheStartSleep) {
    auto engine = daemonEngine();
    engine.start(machine(true, true), at(0));
    // A new lease drops the pending sleep altogether. It is not merely put off until the lease
    // ends.
    EXPECT_EQ(engine.acquire("app", 7, 60, "", machine(true, false), at(10)).actions, hold);
    EXPECT_EQ(engine.nextDeadline(), at(70)); // only the lease's expiry remains
    // Released without asking for sleep, so nothing new is armed. The tick at 15, when the grace
    // would have ended, must do nothing.
    engine.release("app", 7, false, false, machine(true, true), at(12));
    EXPECT_EQ(engine.tick(machine(true, false), at(15)).actions, none);
}

TEST(HelperEngine, AHoldCarriedOverARestartKeepsTheSettingUntilItEndsLikeAnExpiredLease) {
    auto engine = daemonEngine();
    engine.acquire("stale", 1, 60, "", machine(false, false), at(0));
    // With a hold carried over until 160, start leaves the setting on and arms no sleep. The
    // engine's own earlier lease is dropped all the same.
    EXPECT_EQ(engine.start(machine(true, true), at(100), unnamed(at(160))), HelperDecision{});
    EXPECT_TRUE(engine.leases().leases().empty());
    EXPECT_EQ(engine.nextDeadline(), at(160));
    EXPECT_EQ(engine.holdsUntil(at(100)), at(160));

    // Meanwhile ticks, renewals of leases this process never granted and releases keep it on.
    EXPECT_EQ(engine.tick(machine(true, true), at(130)), HelperDecision{});
    // A renewal needs a lease granted by this process. The carried hold names no client, so it
    // cannot vouch for this one.
    EXPECT_EQ(engineErrorOf([&] { engine.renew("app", 7, 90, machine(true, true), at(131)); }),
              HelperEngineError::unknownClient);
    // This client has neither a lease nor a carried entry, so even a release that asks for sleep
    // does not end the unnamed hold.
    EXPECT_EQ(engine.release("app", 7, true, false, machine(true, true), at(132)), HelperDecision{});
    EXPECT_EQ(engine.tick(machine(true, false), at(133)).actions, hold); // a setting that went off comes back

    // The end of the hold is treated like the expiry of a lease: the lid is closed, so the setting
    // is cleared and sleep forced. carriedHoldEnded is how the caller learns of it.
    const auto ended = engine.tick(machine(true, true), at(160));
    EXPECT_EQ(ended.actions, clearAndSleep);
    EXPECT_TRUE(ended.carriedHoldEnded);
    EXPECT_FALSE(ended.isEmergency() || ended.sleepIsEmergency);
    EXPECT_TRUE(engine.carriedLeases().empty());
    EXPECT_EQ(engine.nextDeadline(), at(220)); // the forced sleep's retry
}

TEST(HelperEngine, ACarriedHoldIsTakenOnlyWithTheSettingOnAndBoundedByTheLongestTimeToLive) {
    struct Case {
        const char* name;
        PowerSnapshot power;
        MonotonicInstant carriedUntil;
        Actions actions;
        std::optional<MonotonicInstant> holdsUntil;
        std::optional<MonotonicInstant> deadline;
    };
    // Start runs at 100. A hold is not taken if the setting is found off, and since nothing stray
    // was left on, no sleep is armed either. A claim until 1000 is cut to 100 + 180 = 280, 180 s
    // being the longest time a lease may run.
    const Case cases[] = {
        {"setting found off", machine(true, false), at(130), clear, std::nullopt, std::nullopt},
        // An ended hold is a stray setting: the grace of an ordinary start applies.
        {"already ended", machine(true, true), at(100), clear, std::nullopt, at(115)},
        {"claims too long", machine(false, true), at(1000), none, at(280), at(280)},
    };
    for (const auto& c : cases) {
        auto engine = daemonEngine();
        EXPECT_EQ(engine.start(c.power, at(100), unnamed(c.carriedUntil)).actions, c.actions) << c.name;
        EXPECT_EQ(engine.holdsUntil(at(100)), c.holdsUntil) << c.name;
        EXPECT_EQ(engine.nextDeadline(), c.deadline) << c.name;
    }
}

TEST(HelperEngine, AClientBackWithinTheCarriedHoldKeepsTheSettingPastIt) {
    auto engine = daemonEngine();
    engine.start(machine(true, true), at(0), unnamed(at(60)));
    // The setting is still on from the carried hold, so the new lease has nothing to write.
    EXPECT_EQ(engine.acquire("app", 7, 90, "", machine(true, true), at(1)).actions, none);
    // The later end counts: the lease lasts until 1 + 90 = 91, the carried hold until 60.
    EXPECT_EQ(engine.holdsUntil(at(1)), at(91));
    // The unnamed hold ends at its own time and is reported, but the live lease keeps the setting
    // on. Sleep has to wait for the release at 70.
    const auto atEnd = engine.tick(machine(true, true), at(60));
    EXPECT_TRUE(atEnd.carriedHoldEnded);
    EXPECT_EQ(atEnd.actions, none);
    EXPECT_EQ(engine.release("app", 7, true, false, machine(true, true), at(70)).actions, clearAndSleep);
}

TEST(HelperEngine, AnEmergencyOrSleepNowDropsACarriedHoldAtOnce) {
    auto engine = daemonEngine();
    // Start takes the hold over even in a critical state; the tick that follows detects the
    // emergency and drops it 59 s early.
    engine.start(critical(true, true), at(0), unnamed(at(60)));
    const auto emergency = engine.tick(critical(true, true), at(1));
    EXPECT_EQ(emergency.emergencyCause, EmergencyCause::thermal);
    EXPECT_TRUE(emergency.carriedHoldEnded);
    EXPECT_EQ(emergency.actions, clearAndSleep);
    EXPECT_FALSE(engine.isHolding(at(1)));

    // A carried hold that runs out on the very tick an emergency drops the live leases has ended
    // all the same.
    engine.start(machine(true, true), at(10), unnamed(at(20)));
    engine.acquire("app", 7, 90, "", machine(true, true), at(11));
    const auto both = engine.tick(critical(true, true), at(20));
    EXPECT_EQ(both.emergencyCause, EmergencyCause::thermal);
    EXPECT_TRUE(both.carriedHoldEnded);

    engine.start(machine(true, true), at(100), unnamed(at(160)));
    // sleepNow ends a carried hold as well, here 59 s before its time.
    EXPECT_EQ(engine.sleepNow(machine(true, true), at(101)).actions, clearAndSleep);
    EXPECT_FALSE(engine.isHolding(at(101)));
}

TEST(HelperEngine, EachCarriedLeaseHoldsUntilItsClientComesBackOrItsOwnDeadline) {
    auto engine = daemonEngine();
    // Start runs at 10. The entry ending at 5 is already past, 400 is cut to 10 + 180 = 190, and
    // of the two entries for app with owner 7 the one until 90 wins.
    const std::vector<CarriedLease> carried{
        {"app", 7, at(90)}, {"cli", 8, at(400)}, {"app", 7, at(60)}, {"gone", 9, at(5)}};
    EXPECT_EQ(engine.start(machine(true, true), at(10), carried), HelperDecision{});
    // Past ones dropped, the same client kept once with its later instant, none past 180 s.
    EXPECT_EQ(engine.carriedLeases(), (std::vector<CarriedLease>{{"app", 7, at(90)}, {"cli", 8, at(190)}}));
    // With no live lease yet, the hand-over consists of the carried ones alone.
    EXPECT_EQ(engine.handOver(at(10)), engine.carriedLeases());

    // The same client ID of another process is another lease; the client's own acquire replaces
    // its carried one, and the hand-over shows the lease in its place.
    engine.acquire("app", 70, 30, "", machine(true, true), at(20));
    // The client's own new lease counts even though it is shorter: 20 + 30 = 50 takes the place of
    // the carried 190.
    engine.acquire("cli", 8, 30, "", machine(true, true), at(20));
    EXPECT_EQ(engine.carriedLeases(), (std::vector<CarriedLease>{{"app", 7, at(90)}}));
    EXPECT_EQ(engine.handOver(at(20)),
              (std::vector<CarriedLease>{{"app", 70, at(50)}, {"cli", 8, at(50)}, {"app", 7, at(90)}}));

    // Both releases ask for sleep with the lid closed, yet the carried lease of app with owner 7
    // still holds. Sleep comes when that one ends at 90.
    engine.release("app", 70, true, false, machine(true, true), at(21));
    engine.release("cli", 8, true, false, machine(true, true), at(21));
    EXPECT_TRUE(engine.isHolding(at(21)));
    const auto ended = engine.tick(machine(true, true), at(90));
    EXPECT_TRUE(ended.carriedHoldEnded);
    EXPECT_EQ(ended.actions, clearAndSleep);
}

TEST(HelperEngine, TheRunningRecordGivesLiveLeasesHeadroomWithinTheLongestTimeToLiveAndCarriedOnesNone) {
    auto engine = daemonEngine();
    // The entry until 15 is still ahead at the start, so it is taken over, and it has run out by
    // the time of the readings at 22.
    engine.start(machine(true, true), at(10), std::vector<CarriedLease>{{"cli", 8, at(100)}, {"gone", 9, at(15)}});
    engine.acquire("short", 5, 5, "", machine(true, true), at(20));
    engine.acquire("app", 7, 90, "", machine(true, true), at(20));
    engine.acquire("long", 6, 180, "", machine(true, true), at(20));
    // Half the longest time-to-live past each live deadline, at most 180 s from now; the carried
    // leases as they were taken over, the past one gone.
    EXPECT_EQ(engine.handOver(at(22)),
              (std::vector<CarriedLease>{
                  {"short", 5, at(25)}, {"app", 7, at(110)}, {"long", 6, at(200)}, {"cli", 8, at(100)}}));
    // The headroom is 90 s: 25 becomes 115 and 110 becomes 200. 200 would become 290 and is cut to
    // 22 + 180 = 202. handOver above gives the plain deadlines, without headroom.
    EXPECT_EQ(engine.handOverRecord(at(22)),
              (std::vector<CarriedLease>{
                  {"short", 5, at(115)}, {"app", 7, at(200)}, {"long", 6, at(202)}, {"cli", 8, at(100)}}));
    EXPECT_EQ(engine.handOverRecord(at(30)).at(0), (CarriedLease{"app", 7, at(200)})); // the short one expired
}

// ---------------------------------------------------------------------------------------------
// Acquire and renew

TEST(HelperEngine, AcquireRefusesNewLeasesInAnEmergency) {
    // Putting the draining battery back on AC leaves its flow unknown, so 5 percent is no
    // emergency here.
    auto onACUnknownFlow = drainingBattery(5, false, false);
    onACUnknownFlow.isOnAC = true;
    auto unknownPercent = drainingBattery(5, false, false);
    unknownPercent.batteryPercent.reset();
    // 3 percent off AC and critical heat at once, to show which of the two errors is thrown.
    auto both = critical(false, false);
    both.isOnAC = false;
    both.batteryPercent = 3;
    struct Case {
        const char* name;
        PowerSnapshot power;
        std::optional<HelperEngineError::Code> error;
    };
    const Case cases[] = {
        {"draining at the floor", drainingBattery(8, false, false), HelperEngineError::emergencyFloor},
        {"draining above the floor", drainingBattery(9, false, false), std::nullopt},
        {"on AC, flow unknown", onACUnknownFlow, std::nullopt},
        {"unknown percentage", unknownPercent, std::nullopt},
        {"critical thermal state", critical(false, false), HelperEngineError::thermalEmergency},
        {"both", both, HelperEngineError::emergencyFloor},
    };
    for (const auto& c : cases) {
        auto engine = daemonEngine();
        const auto before = engine;
        EXPECT_EQ(engineErrorOf([&] { engine.acquire("app", 1, 60, "", c.power, at(0)); }), c.error) << c.name;
        if (c.error) {
            // A refused acquire leaves no trace, neither in the book nor in any pending sleep.
            EXPECT_EQ(engine, before) << c.name;
            // A malformed request during an emergency reports the emergency.
            EXPECT_EQ(engineErrorOf([&] { engine.acquire("bad id", 1, -1, "", c.power, at(0)); }), c.error);
        }
    }
}

TEST(HelperEngine, AcquireReportsLeaseBookRefusalsAndStaysUnchanged) {
    auto engine = daemonEngine();
    const auto power = machine(false, false);
    // Twelve leases of one user, then one of each of four more: the book is full.
    for (int i = 0; i < 16; ++i)
        engine.acquire("c" + std::to_string(i), 1, 60, "", power, at(0), static_cast<std::uint32_t>(i < 12 ? 0 : i));
    const auto before = engine;
    // The ID and the time-to-live are checked before the room, so a full book still reports what
    // is wrong with the request itself.
    EXPECT_EQ(engineErrorOf([&] { engine.acquire("", 1, 60, "", power, at(1)); }), HelperEngineError::invalidClientID);
    EXPECT_EQ(engineErrorOf([&] { engine.acquire("x", 1, 0, "", power, at(1)); }), HelperEngineError::invalidTTL);
    // User 99 holds no lease, so it is the total of 16 and not the share of one user that refuses
    // this request.
    EXPECT_EQ(engineErrorOf([&] { engine.acquire("x", 1, 60, "", power, at(1), 99); }),
              HelperEngineError::tooManyClients);
    EXPECT_EQ(engine, before);

    // The engine hands the peer's user to the book: one user alone keeps twelve, and a second
    // user still gets a lease.
    auto shared = daemonEngine();
    for (int i = 0; i < 12; ++i) shared.acquire("c" + std::to_string(i), 1, 60, "", power, at(0), 1001);
    // The copy holds the twelve leases of user 1001, which is that user's full share.
    const auto bobs = shared;
    EXPECT_EQ(engineErrorOf([&] { shared.acquire("c12", 1, 60, "", power, at(1), 1001); }),
              HelperEngineError::userShareTaken);
    EXPECT_EQ(shared, bobs);
    // The book has room for a thirteenth lease. It refused the earlier one because of who asked.
    EXPECT_EQ(engineErrorOf([&] { shared.acquire("app", 2, 60, "", power, at(1), 1000); }), std::nullopt);
}

TEST(HelperEngine, AcquireAndRenewHoldOnlyWhenTheSettingIsOff) {
    auto engine = daemonEngine();
    // Comparing the whole decision also shows that a first lease reports nothing besides the hold.
    EXPECT_EQ(engine.acquire("app", 1, 60, "", machine(false, false), at(0)), HelperDecision{.actions = hold});
    // A setting reported on is trusted: nothing is written again.
    EXPECT_EQ(engine.acquire("app", 1, 60, "", machine(false, true), at(1)).actions, none);
    // Renewing follows the same rule as acquiring: with the setting on there is nothing to write.
    EXPECT_EQ(engine.renew("app", 1, 60, machine(false, true), at(2)).actions, none);
    // Something turned the setting off behind the helper's back: the renewal turns it on again.
    EXPECT_EQ(engine.renew("app", 1, 60, machine(false, false), at(3)).actions, hold);

    // Owner 2 is another process, so its "app" is a client that holds nothing to renew.
    EXPECT_EQ(engineErrorOf([&] { engine.renew("app", 2, 60, machine(false, true), at(4)); }),
              HelperEngineError::unknownClient);
    // Comparisons with NaN are false, so it can slip through a check written as "too small or too
    // large". It needs to be refused like any other bad time-to-live.
    EXPECT_EQ(engineErrorOf([&] { engine.renew("app", 1, std::nan(""), machine(false, true), at(4)); }),
              HelperEngineError::invalidTTL);
    // No emergency check on renewal: the next tick drops the lease instead.
    EXPECT_EQ(engine.renew("app", 1, 60, critical(false, true), at(5)).actions, none);
}

// ---------------------------------------------------------------------------------------------
// Release

struct ReleaseCase {
    // Names the row in failure messages, by way of PrintTo below.
    const char* name;
    PowerSnapshot power;
    // What the caller asks for in its release. Whether sleep follows also depends on the lid, the
    // other leases and the going-down window.
    bool forceSleepIfLidClosed;
    // The caller's hint that an external display is attached. It is repeated in the decision when
    // sleep is forced, and otherwise stays false there.
    bool externalDisplay;
    // If set, app with owner 1 takes a lease of 60 s at 0, before its release at 10.
    bool callerHeldLease;
    // The other lease has the same client ID but owner 2, so releasing app with owner 1 must leave
    // it alone.
    bool otherLeaseLive;
    // The notice comes at 5, so its window still covers the release at 10.
    bool goingDown;
    Actions actions;
    std::optional<double> nextDeadline; // 70: retries armed at 10 + 60; 60: the other lease's expiry
    // The caller's lease was carried over from the previous helper process until 100, and the
    // caller releases without having taken it again.
    bool callerCarried = false;
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the same namespace
// as ReleaseCase.
void PrintTo(const ReleaseCase& c, std::ostream* out) { *out << c.name; }

// Carries the parameter type and nothing else; each row builds its own engine in the test body.
class HelperEngineRelease : public testing::TestWithParam<ReleaseCase> {};

TEST_P(HelperEngineRelease, SettlesAndForcesSleepByTheTable) {
    const auto& c = GetParam();
    auto engine = daemonEngine();
    // Has to come before the acquires below, because start empties the book and would drop their
    // leases.
    if (c.callerCarried) engine.start(machine(true, true), at(0), std::vector<CarriedLease>{{"app", 1, at(100)}});
    if (c.goingDown) engine.systemWillGoDown(at(5));
    if (c.callerHeldLease) engine.acquire("app", 1, 60, "", machine(false, false), at(0));
    if (c.otherLeaseLive) engine.acquire("app", 2, 60, "", machine(false, false), at(0));

    const auto decision = engine.release("app", 1, c.forceSleepIfLidClosed, c.externalDisplay, c.power, at(10));
    EXPECT_EQ(decision.actions, c.actions);
    // Sleep is forced in two shapes, with the clear in front when the setting was on and alone
    // when it was already off.
    const bool forced = c.actions == clearAndSleep || c.actions == sleepSeq;
    EXPECT_EQ(decision.sleepExternalDisplay, forced && c.externalDisplay);
    EXPECT_FALSE(decision.sleepIsEmergency || decision.isEmergency());
    EXPECT_TRUE(decision.expired.empty() && decision.emergencyReleased.empty());
    // A client can release a carried lease without having taken it again. That ends the hold and
    // is reported as such.
    EXPECT_EQ(decision.carriedHoldEnded, c.callerCarried);
    EXPECT_EQ(engine.nextDeadline(), c.nextDeadline ? std::optional(at(*c.nextDeadline)) : std::nullopt);
}

// With the setting on and no other hold, a release clears it and, if asked and the lid is known to
// be closed, forces sleep, even when the caller had no lease. With the setting off, sleep also
// requires that this release ended a lease, and a clamshell desk with a display stays awake.
// Another live lease outweighs the request, and the setting is left on or turned back on.
INSTANTIATE_TEST_SUITE_P(
    Table, HelperEngineRelease,
    testing::Values(
        ReleaseCase{"on, no force", machine(true, true), false, false, true, false, false, clear, std::nullopt},
        ReleaseCase{"on, force, lid closed", machine(true, true), true, false, true, false, false, clearAndSleep, 70},
        ReleaseCase{"on, force, going down", machine(true, true), true, false, true, false, true, clear, std::nullopt},
        ReleaseCase{"on, force, lid open", machine(false, true), true, false, true, false, false, clear, std::nullopt},
        ReleaseCase{"on, force, lid unknown", machine(std::nullopt, true), true, false, true, false, false, clear,
                    std::nullopt},
        ReleaseCase{"on, force, caller had no lease", machine(true, true), true, false, false, false, false,
                    clearAndSleep, 70},
        // The clamshell rule cannot hold while the setting is on; the re-check before sleeping applies it.
        ReleaseCase{"on, force, clamshell desk", clamshellDesk(true), true, true, true, false, false, clearAndSleep,
                    70},
        ReleaseCase{"off, no force", machine(true, false), false, false, true, false, false, none, std::nullopt},
        ReleaseCase{"off, force, ended the last lease", machine(true, false), true, false, true, false, false, sleepSeq,
                    70},
        ReleaseCase{"off, force, display hint without clamshell report", machine(true, false), true, true, true, false,
                    false, sleepSeq, 70},
        ReleaseCase{"off, force, caller had no lease", machine(true, false), true, false, false, false, false, none,
                    std::nullopt},
        ReleaseCase{"off, force, clamshell desk", clamshellDesk(false), true, true, true, false, false, none,
                    std::nullopt},
        ReleaseCase{"off, force, lid open", machine(false, false), true, false, true, false, false, none, std::nullopt},
        ReleaseCase{"off, force, lid unknown", machine(std::nullopt, false), true, false, true, false, false, none,
                    std::nullopt},
        ReleaseCase{"off, force, going down", machine(true, false), true, false, true, false, true, none, std::nullopt},
        ReleaseCase{"on, force, the caller's lease carried over", machine(true, true), true, false, false, false, false,
                    clearAndSleep, 70, true},
        ReleaseCase{"other lease live, on", machine(true, true), true, false, true, true, false, none, 60},
        ReleaseCase{"other lease live, off", machine(true, false), true, false, true, true, false, hold, 60}));

// ---------------------------------------------------------------------------------------------
// Tick: expiry and emergencies

TEST(HelperEngine, TickExpiresLeasesAndSleepsOnlyWithTheLidKnownClosed) {
    struct Case {
        const char* name;
        PowerSnapshot power;
        Actions actions;
    };
    // The expiry takes the setting off if it is on, and forces sleep if the lid is known to be
    // closed. These are independent, which gives the four outcomes. An unknown lid is treated like
    // an open one here.
    const Case cases[] = {
        {"setting on, lid unknown", machine(std::nullopt, true), clear},
        {"setting on, lid open", machine(false, true), clear},
        {"setting on, lid closed", machine(true, true), clearAndSleep},
        {"setting off, lid closed", machine(true, false), sleepSeq},
        {"setting off, lid unknown", machine(std::nullopt, false), none},
    };
    for (const auto& c : cases) {
        auto engine = daemonEngine();
        engine.acquire("app", 1, 30, "build", machine(false, false), at(0));
        // A lease still runs just before its deadline and is expired at exactly 30.
        EXPECT_EQ(engine.tick(c.power, at(29.99)).expired.size(), 0u) << c.name;
        const auto decision = engine.tick(c.power, at(30));
        EXPECT_EQ(decision.actions, c.actions) << c.name;
        // The report carries the text given to acquire and the lease's own deadline, so a caller
        // can say what ended and when.
        EXPECT_EQ(decision.expired, (std::vector<ExpiredLease>{{"app", 1, "build", at(30)}})) << c.name;
        EXPECT_FALSE(decision.isEmergency() || decision.sleepIsEmergency) << c.name;
    }
}

TEST(HelperEngine, TickWithTheSettingOnAndNoLeaseClearsAndSleepsEveryTime) {
    auto engine = daemonEngine();
    // The tick goes by the reading and not by what it ordered before: as long as the setting is
    // reported on without a hold, it is cleared again.
    EXPECT_EQ(engine.tick(machine(true, true), at(0)).actions, clearAndSleep);
    EXPECT_EQ(engine.tick(machine(true, true), at(1)).actions, clearAndSleep);
    // With the setting off nothing is left to clear, and the retry armed by the tick at 1 is not
    // due before 61.
    EXPECT_EQ(engine.tick(machine(true, false), at(2)).actions, none);
}

TEST(HelperEngine, EmergencyDropsEveryLeaseAndSleepsUnlessTheLidIsKnownOpen) {
    struct Case {
        const char* name;
        PowerSnapshot power;
        EmergencyCause cause;
        Actions actions;
    };
    auto batteryAndHeat = drainingBattery(4, true, true);
    batteryAndHeat.thermal = ThermalLevel::critical;
    // In an emergency an unknown lid counts as closed, because running on unseen is the worse
    // outcome. A lid known to be open still prevents the sleep, but the leases are dropped and the
    // setting is cleared.
    const Case cases[] = {
        {"thermal, lid closed", critical(true, true), EmergencyCause::thermal, clearAndSleep},
        {"thermal, lid unknown", critical(std::nullopt, true), EmergencyCause::thermal, clearAndSleep},
        {"thermal, lid open", critical(false, true), EmergencyCause::thermal, clear},
        {"battery, lid unknown", drainingBattery(8, std::nullopt, true), EmergencyCause::batteryFloor, clearAndSleep},
        {"battery, lid open", drainingBattery(8, false, true), EmergencyCause::batteryFloor, clear},
        {"battery, setting off, lid unknown", drainingBattery(8, std::nullopt, false), EmergencyCause::batteryFloor,
         sleepSeq},
        {"both", batteryAndHeat, EmergencyCause::batteryFloor, clearAndSleep},
    };
    for (const auto& c : cases) {
        auto engine = daemonEngine();
        // Taken in an order that matches neither their names nor their deadlines, so the order of
        // the report below cannot come from insertion.
        engine.acquire("b", 1, 90, "", machine(false, false), at(0));
        engine.acquire("a", 1, 90, "", machine(false, false), at(0));
        engine.acquire("c", 1, 60, "", machine(false, false), at(0));
        const auto decision = engine.tick(c.power, at(10));
        EXPECT_EQ(decision.emergencyCause, c.cause) << c.name;
        EXPECT_EQ(decision.actions, c.actions) << c.name;
        std::vector<std::string> dropped;
        for (const auto& lease : decision.emergencyReleased) dropped.push_back(lease.clientID);
        // The dropped leases are listed by deadline and then by client ID: c ends at 60, a and b
        // both at 90.
        EXPECT_EQ(dropped, (std::vector<std::string>{"c", "a", "b"})) << c.name;
        EXPECT_EQ(decision.sleepIsEmergency, c.actions != clear) << c.name;
        EXPECT_TRUE(engine.leases().leases().empty()) << c.name;
        // Emergency retries keep accepting an unknown lid.
        if (c.actions != clear) {
            // The reading is ordinary again by now, on AC and cool. The pending sleep itself
            // remembers that it began as an emergency and still accepts an unknown lid.
            const auto retry = engine.tick(machine(std::nullopt, false), at(70));
            EXPECT_EQ(retry.actions, sleepSeq) << c.name;
            EXPECT_TRUE(retry.sleepIsEmergency) << c.name;
        }
    }
}

TEST(HelperEngine, EmergencyWithoutALiveLeaseIsNotReported) {
    auto engine = daemonEngine();
    // With no lease and the setting off there is nothing to drop, so the critical state leads to
    // no action and no report.
    const auto decision = engine.tick(critical(std::nullopt, false), at(0));
    EXPECT_EQ(decision, HelperDecision{});
    // With the setting on, the ordinary lid rule applies: an unknown lid does not sleep.
    EXPECT_EQ(engine.tick(critical(std::nullopt, true), at(1)), HelperDecision{.actions = clear});
}

// ---------------------------------------------------------------------------------------------
// Forced-sleep retries

TEST(HelperEngine, RetriesAForcedSleepTwiceSixtySecondsApartWithTheDisplayHint) {
    auto engine = daemonEngine();
    engine.acquire("app", 1, 60, "", machine(false, false), at(0));
    // Arms the retries. The display hint is stored with them, since the later ticks have no caller
    // to supply it.
    const auto first = engine.release("app", 1, true, true, machine(true, true), at(0));
    EXPECT_EQ(first.actions, clearAndSleep);
    EXPECT_TRUE(first.sleepExternalDisplay);
    EXPECT_EQ(engine.nextDeadline(), at(60));

    const auto closed = machine(true, false); // clamshell sleeps not reported: the hint alone keeps nothing awake
    EXPECT_EQ(engine.tick(closed, at(59.99)).actions, none);
    // The second retry counts from the tick on which the first fired.
    for (const double t : {60.5, 120.5}) {
        const auto retry = engine.tick(closed, at(t));
        EXPECT_EQ(retry.actions, sleepSeq) << t;
        EXPECT_TRUE(retry.sleepExternalDisplay) << t;
        EXPECT_FALSE(retry.sleepIsEmergency) << t;
        // The retry fired at 60.5 instead of 60, so the next is due at 120.5. A tick at 120.49 is
        // still too early.
        EXPECT_EQ(engine.tick(closed, at(t + 59.99)).actions, none) << t;
    }
    // The forced sleep itself and two retries make three attempts, after which nothing is pending.
    EXPECT_EQ(engine.nextDeadline(), std::nullopt);
    EXPECT_EQ(engine.tick(closed, at(180.5)).actions, none);
}

TEST(HelperEngine, RetriesStopWhenNoLongerWanted) {
    struct Case {
        const char* name;
        // What happens between the forced sleep at 0 and the retry due at 60. Cases with an empty
        // function depend on the reading at 60 alone.
        std::function<void(HelperEngine&)> event; // at 30 s
        PowerSnapshot powerAt60;
    };
    const Case cases[] = {
        {"wake", [](HelperEngine& e) { e.systemDidWake(at(30)); }, machine(true, false)},
        {"going down", [](HelperEngine& e) { e.systemWillGoDown(at(30)); }, machine(true, false)},
        {"lid opened", [](HelperEngine& e) { e.tick(machine(false, false), at(30)); }, machine(true, false)},
        {"lid open at the retry", [](HelperEngine&) {}, machine(false, false)},
        {"lid unknown at the retry", [](HelperEngine&) {}, machine(std::nullopt, false)},
        {"clamshell desk", [](HelperEngine&) {}, clamshellDesk(false)},
        {"lease taken and given back",
         [](HelperEngine& e) {
             // Acquiring is what cancels the retry. The release that follows does not ask for
             // sleep, so the old request must not come back.
             e.acquire("other", 2, 10, "", machine(true, false), at(30));
             e.release("other", 2, false, false, machine(true, true), at(31));
         },
         machine(true, false)},
        {"sleep now", [](HelperEngine& e) { e.sleepNow(machine(true, false), at(30)); }, machine(true, false)},
    };
    for (const auto& c : cases) {
        auto engine = daemonEngine();
        engine.acquire("app", 1, 60, "", machine(false, false), at(0));
        // Passes the display hint as true, which the clamshell case needs: without a display that
        // desk would not be kept awake.
        engine.release("app", 1, true, true, machine(true, true), at(0));
        c.event(engine);
        EXPECT_EQ(engine.tick(c.powerAt60, at(60)).actions, none) << c.name;
        // A retry that was called off is gone and not postponed. By now the lid is closed and the
        // setting off, the best conditions for a sleep, and still none follows.
        EXPECT_EQ(engine.tick(machine(true, false), at(120)).actions, none) << c.name;
    }
}

TEST(HelperEngine, RetriesEndOncePendingLongerThanTheMaximumAge) {
    // A pending sleep is carried out up to 300 s after it was armed. At 301 it is given up
    // although it was never tried, so a late tick does not act on an old request.
    for (const auto& [t, expected] : {std::pair{300.0, sleepSeq}, std::pair{301.0, none}}) {
        auto engine = daemonEngine();
        engine.start(machine(true, true), at(0)); // armed for 15 s, never ticked until t
        EXPECT_EQ(engine.tick(machine(true, false), at(t)).actions, expected) << t;
    }
}

TEST(HelperEngine, ALateRetryFallsOnTheClearingTick) {
    auto engine = daemonEngine();
    // Arms a sleep for 15, which is overdue when the tick comes at 20.
    engine.start(machine(true, true), at(0));
    // The setting came back on without a lease: the tick clears it and forces its own sleep, which
    // arms retries afresh instead of appending the old one.
    EXPECT_EQ(engine.tick(machine(true, true), at(20)).actions, clearAndSleep);
    // The forced sleep at 20 sets the next attempt to 80, replacing the one left from the start.
    EXPECT_EQ(engine.nextDeadline(), at(80));
    // An unknown lid clears without sleeping of its own; the due emergency retry is appended.
    auto emergency = daemonEngine();
    emergency.acquire("app", 1, 60, "", machine(false, false), at(0));
    // The emergency forces sleep at 10 and arms a retry for 70, the instant of the next tick.
    emergency.tick(critical(true, true), at(10));
    const auto decision = emergency.tick(machine(std::nullopt, true), at(70));
    // Put together from two parts, because the clear comes from the stray setting and the sleep
    // from the due retry. The clear has to come first.
    Actions expected = clear;
    expected.insert(expected.end(), sleepSeq.begin(), sleepSeq.end());
    EXPECT_EQ(decision.actions, expected);
    EXPECT_TRUE(decision.sleepIsEmergency);
}

// ---------------------------------------------------------------------------------------------
// Going down, sleep now, re-check, deadlines, floor

TEST(HelperEngine, SuppressesForcedSleepWhileTheSystemGoesDown) {
    // Takes the engine by value, so each trial runs on a copy and the window of the original stays
    // untouched. The lease is taken one second earlier and is still live at the release.
    const auto releaseAt = [](HelperEngine engine, double t) {
        engine.acquire("app", 1, 500, "", machine(false, false), at(t - 1));
        return engine.release("app", 1, true, false, machine(true, true), at(t)).actions;
    };
    auto engine = daemonEngine();
    engine.systemWillGoDown(at(100));
    // The window lasts 120 s from the notice at 100. At 219.99 the release just clears; at exactly
    // 220 it may force sleep again.
    EXPECT_EQ(releaseAt(engine, 219.99), clear);
    EXPECT_EQ(releaseAt(engine, 220), clearAndSleep);
    // The check right before sleeping obeys the same window, so a sleep decided earlier is also
    // stopped.
    EXPECT_FALSE(engine.confirmsForceSleep(machine(true, false), true, false, at(219.99)));
    EXPECT_TRUE(engine.confirmsForceSleep(machine(true, false), true, false, at(220)));

    engine.systemWillGoDown(at(200)); // a later call restarts the window
    // Counted from 100 the window would have ended at 220. Counted from the later call it runs
    // until 320 and still covers 300.
    EXPECT_EQ(releaseAt(engine, 300), clear);
    engine.systemGoingDownCancelled();
    // A cancelled shutdown ends the window at once, even at the instant of the last notice.
    EXPECT_EQ(releaseAt(engine, 200), clearAndSleep);
}

TEST(HelperEngine, SleepNowDropsEveryLeaseAndSleepsWithoutRetries) {
    auto engine = daemonEngine();
    engine.acquire("app", 1, 60, "", machine(false, false), at(0));
    engine.acquire("cli", 2, 60, "", machine(false, false), at(0));
    // The lid is open and sleep is forced all the same, unlike in a release or a tick. The
    // decision marks the sleep as an emergency but names no cause and lists no dropped leases.
    EXPECT_EQ(engine.sleepNow(machine(false, true), at(5)),
              (HelperDecision{.actions = clearAndSleep, .sleepIsEmergency = true}));
    EXPECT_TRUE(engine.leases().leases().empty());
    // No lease and no retry remain. A request that failed has to be made again by the caller.
    EXPECT_EQ(engine.nextDeadline(), std::nullopt);
    EXPECT_EQ(engine.sleepNow(machine(false, false), at(6)),
              (HelperDecision{.actions = sleepSeq, .sleepIsEmergency = true}));
}

TEST(HelperEngine, ConfirmsForcedSleepOnAFreshReading) {
    struct Case {
        const char* name;
        PowerSnapshot power;
        bool emergency;
        bool externalDisplay;
        bool confirms;
    };
    // An emergency accepts an unknown lid but not an open one. A clamshell desk is left awake only
    // when a display is attached and there is no emergency.
    const Case cases[] = {
        {"closed", machine(true, false), false, false, true},
        {"open", machine(false, false), false, false, false},
        {"unknown", machine(std::nullopt, false), false, false, false},
        {"emergency, unknown", machine(std::nullopt, false), true, false, true},
        {"emergency, open", machine(false, false), true, false, false},
        {"clamshell desk", clamshellDesk(false), false, true, false},
        {"clamshell desk, no display", clamshellDesk(false), false, false, true},
        {"clamshell desk, emergency", clamshellDesk(false), true, true, true},
    };
    // One constant engine serves each row, because confirming a sleep reads the state and does not
    // change it.
    const auto engine = daemonEngine();
    for (const auto& c : cases)
        EXPECT_EQ(engine.confirmsForceSleep(c.power, c.emergency, c.externalDisplay, at(0)), c.confirms) << c.name;
}

TEST(HelperEngine, NextDeadlineIsTheEarliestExpiryOrRetry) {
    auto engine = daemonEngine();
    EXPECT_EQ(engine.nextDeadline(), std::nullopt);
    engine.acquire("late", 1, 80, "", machine(false, false), at(0));
    // Taken second but ending first, so the deadline cannot simply be that of the first or the
    // latest lease.
    engine.acquire("early", 1, 50, "", machine(false, false), at(0));
    EXPECT_EQ(engine.nextDeadline(), at(50));
    engine.tick(machine(true, true), at(80)); // both expired; clear-and-sleep arms a retry at 140
    EXPECT_EQ(engine.nextDeadline(), at(140));
}

TEST(HelperEngine, ANewEmergencyFloorCountsFromTheNextTick) {
    auto engine = daemonEngine();
    engine.acquire("app", 1, 60, "", machine(false, false), at(0));
    // 10 percent lies above the daemon's floor of 8, so the tick at 1 finds no emergency.
    const auto tenPercent = drainingBattery(10, false, true);
    EXPECT_FALSE(engine.tick(tenPercent, at(1)).isEmergency());

    const auto before = engine;
    // 21 is just above the highest floor allowed, and the refusal leaves the engine as it was.
    EXPECT_EQ(engineErrorOf([&] { engine.setEmergencyFloor(21); }), HelperEngineError::invalidEmergencyFloor);
    EXPECT_EQ(engine, before);
    // Changing the floor drops no lease by itself. The next tick compares the same 10 percent with
    // the new floor of 10, which counts as reached.
    engine.setEmergencyFloor(10);
    EXPECT_EQ(engine.policy().emergencyFloorPercent(), 10);
    EXPECT_EQ(engine.tick(tenPercent, at(2)).emergencyCause, EmergencyCause::batteryFloor);
}

} // namespace
} // namespace lumivale
