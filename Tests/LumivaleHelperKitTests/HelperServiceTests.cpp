/*
 * Drives HelperService on virtual time against a fake power control and checks the sleep setting,
 * the log, the last recorded action and the errors that callers get. Nothing runs on its own: a
 * test moves `now` and then calls tick() or makes a request. A second service built on the
 * fixture's fake plays the next process of the helper, with the same machine, clock and log. For a
 * hand-over or a crash, the record the fake stored is put back as the carried one before the
 * successor's start().
 */
#include "LumivaleCore/HandOverRecord.h"
#include "LumivaleCore/Version.h"
#include "LumivaleHelperKit/HelperDaemon.h"
#include "LumivaleHelperKit/HelperService.h"
#include "LumivaleHelperKitTests/FakePowerControl.h"
#include "Platform/SystemLog/CapturingLogSink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumivale {
namespace {

using testing::FakePowerControl;

// Wall-clock seconds minus monotonic seconds. The starting instant 1000 reads as 1,700,000,000 on
// the wall clock, so a lease ending at 1090 is reported as 1,700,000,090. A date built from the
// wrong clock therefore fails the comparison.
constexpr double wallOffset = 1'700'000'000 - 1000;

// The order of the members matters: `service` is built from `power` and from configuration(),
// which copies `sink` and hands out callbacks on `now` and `pauses`. These have to stand before
// `service`, so that they exist when it is built and outlive it.
class HelperServiceTest : public ::testing::Test {
protected:
    // The callback is set once the service exists. Tests compare the count before and after a
    // call, since earlier calls in the same test have raised it too.
    HelperServiceTest() {
        service.setOnScheduleChange([this] { ++scheduleChanges; });
    }

    // The request's HelperError; a failure of the test when it succeeds.
    HelperError failure(const std::function<void()>& request) {
        // Only a HelperError is taken as the request's answer; an exception of another type passes
        // through and fails the test.
        try {
            request();
        } catch (const HelperError& error) {
            return error;
        }
        // ADD_FAILURE records the failure without leaving the function, so a value still has to be
        // returned.
        ADD_FAILURE() << "the request succeeded";
        return HelperError(HelperErrorCode::internalError);
    }

    // Compares whole lines, so the tests pin the exact wording. The messages are kept in a local
    // so that both iterators come from one container.
    bool logged(std::string_view line) const {
        const auto messages = sink->messages();
        return std::find(messages.begin(), messages.end(), line) != messages.end();
    }

    // A missing action fails the test but does not end it, hence the default value instead of
    // reading an absent optional.
    HelperStatus::LastAction lastAction() const {
        EXPECT_TRUE(service.lastAction().has_value());
        return service.lastAction().value_or(HelperStatus::LastAction{});
    }

    // A null `by` means the fixture's peer here, not a caller without a connection. For the
    // latter, tests call service.acquire with nullptr themselves.
    void acquire(std::string_view clientID = "app", HelperPeer* by = nullptr, double ttl = 90) {
        service.acquire(clientID, ttl, "app: timer", by ? by : &peer);
    }

    FakePowerControl power;
    MonotonicInstant now{1000};
    std::vector<double> pauses;
    std::shared_ptr<CapturingLogSink> sink = std::make_shared<CapturingLogSink>();
    int scheduleChanges = 0;
    // Gives a new configuration at each call, but its callbacks refer to the fixture, so a
    // successor made from it runs on the same clock and writes to the same sink.
    HelperService::Configuration configuration() {
        // The daemon's own policy, so that limits expected below, such as the emergency floor of 8
        // %, are the ones it runs with.
        return {.policy = HelperDaemon::policy(),
                .clock = [this] { return now; },
                .wallClock = [this] { return Date{now.seconds + wallOffset}; },
                .verifyAttempts = 10,
                .verifyDelay = 0.05,
                .logSubsystem = "test.helper",
                .pause =
                    [this](double seconds) {
                        // Records the pause and moves the clock instead of sleeping: nine pauses
                        // of 0.05 s advance `now` by 0.45 s and cost no real time.
                        pauses.push_back(seconds);
                        now += seconds;
                    },
                .logSink = sink};
    }
    HelperService service{power, configuration()};
    // Stands for one connection. Its request budget goes with this object and not with its pid,
    // and it stays spent until `now` moves on.
    HelperPeer peer{.pid = 42, .uid = 1000};
};

// Requests of different kinds draw on one budget of 20: 7 acquires, 7 renewals and 6 releases use
// it up, and the next request is refused.
TEST_F(HelperServiceTest, RateLimitsAcquireRenewAndReleasePerConnection) {
    for (int i = 0; i < 7; ++i) acquire();
    for (int i = 0; i < 7; ++i) service.renew("app", 90, &peer);
    // Releasing a client that holds nothing succeeds, yet it costs a token like any other request.
    for (int i = 0; i < 6; ++i) service.release("other", false, false, &peer);
    // Read once the budget is spent, so that an unchanged count shows the refusal came before any
    // look at the power state.
    const int snapshotsBefore = power.snapshots;

    const HelperError limited = failure([&] { acquire(); });
    EXPECT_EQ(limited, HelperError(HelperErrorCode::tooManyClients, "Rate limited"));
    EXPECT_TRUE(logged("Rate limit exceeded by pid 42 (uid 1000)"));
    EXPECT_EQ(power.snapshots, snapshotsBefore) << "the engine must not be asked";
    EXPECT_EQ(failure([&] { service.renew("app", 90, &peer); }).code(), HelperErrorCode::tooManyClients);

    // The emergency floor shares the budget; status, callers without a connection and other
    // connections do not.
    EXPECT_EQ(failure([&] { service.setEmergencyFloor(10, &peer); }).code(), HelperErrorCode::tooManyClients);
    // Still the policy's own value, because the refused call must not have reached the engine.
    EXPECT_EQ(service.engine().policy().emergencyFloorPercent(), 8);
    service.status();
    service.setEmergencyFloor(10, nullptr);
    service.acquire("tool", 90, "", nullptr);
    // The same pid and uid as `peer` but another object, and so a full budget of its own.
    HelperPeer otherConnection{.pid = 42, .uid = 1000};
    acquire("app", &otherConnection);

    // Tokens return at two a second. Half a second pays for the one release that follows, and the
    // second release is refused again.
    now += 0.5; // one token back
    service.release("app", false, false, &peer);
    EXPECT_EQ(failure([&] { service.release("app", false, false, &peer); }).code(), HelperErrorCode::tooManyClients);
}

// The log shows a placeholder where the reason would stand. The loop at the end searches all lines
// for a part of the text, because the reason could leak through a line other than the lease's.
TEST_F(HelperServiceTest, AcquireHoldsTheSettingAndKeepsTheReasonOutOfTheLog) {
    service.acquire("app", 1, "secret project", &peer);

    EXPECT_EQ(power.writes, std::vector<bool>{true});
    EXPECT_EQ(power.setting, true);
    EXPECT_TRUE(pauses.empty()) << "the first read-back matched";
    // Reading the setting back is the last step of an acquire, so that is the record which
    // remains, dated on the wall clock.
    EXPECT_EQ(lastAction(),
              (HelperStatus::LastAction{"verifySleepDisabled", Date{now.seconds + wallOffset}, true, "true"}));
    EXPECT_TRUE(logged("Lease acquired by app@42 (ttl 1.000000 s, reason <private>)"));
    EXPECT_TRUE(logged("[acquire] SleepDisabled set to true"));
    for (const auto& message : sink->messages()) EXPECT_EQ(message.find("secret"), std::string::npos) << message;
}

TEST_F(HelperServiceTest, ANewLeaseWhoseActionsFailIsRolledBack) {
    // The failure stays set for the whole test, so the second acquire meets it as well.
    power.setFailure = PowerControlError::notPrivileged();

    EXPECT_EQ(failure([&] { acquire(); }),
              HelperError(HelperErrorCode::notPrivileged, "Helper is not running as root"));
    // The lease must not outlast the failed actions, or the engine would count a hold while the
    // machine is free to sleep.
    EXPECT_TRUE(service.engine().leases().leases().empty());
    EXPECT_TRUE(logged("Lease of app@42 rolled back after a failed acquire"));
    EXPECT_TRUE(logged("[acquire] set SleepDisabled=true failed: notPrivileged"));
    // With the lid open the roll-back has no action to run, and verification was not reached, so
    // the failed write remains the last action.
    EXPECT_EQ(lastAction().kind, "setSleepDisabled");
    EXPECT_EQ(lastAction().detail, "true: notPrivileged");
    EXPECT_EQ(power.sleeps, 0);

    // With the lid closed the roll-back lets the machine sleep, as a release would.
    power.machine.lidClosed = true;
    EXPECT_EQ(failure([&] { acquire(); }).code(), HelperErrorCode::notPrivileged);
    EXPECT_TRUE(service.engine().leases().leases().empty());
    EXPECT_EQ(power.sleeps, 1);
    EXPECT_TRUE(logged("[acquireRollback] forced system sleep"));
}

// The client already held a lease before the failing request, so the error must not take it away.
// Only a lease that the failing acquire itself created is rolled back.
TEST_F(HelperServiceTest, AFailedReacquisitionKeepsTheLiveLease) {
    acquire();
    // Without this the second acquire would find the setting on and have nothing to write, and the
    // failure set next would not be met.
    power.setting = false; // someone cleared the setting behind our back
    power.setFailure = PowerControlError::failed("logind Inhibit: Input/output error");

    EXPECT_EQ(failure([&] { acquire(); }),
              HelperError(HelperErrorCode::internalError, "logind Inhibit: Input/output error"));
    EXPECT_EQ(service.engine().leases().leases().size(), 1u);
    EXPECT_FALSE(logged("Lease of app@42 rolled back after a failed acquire"));
}

TEST_F(HelperServiceTest, VerificationReadsTenTimesAndReportsTheLastReading) {
    // The fake accepts the write but keeps the old value, which only reading back can reveal.
    power.writesTakeEffect = false;

    EXPECT_EQ(failure([&] { acquire(); }),
              HelperError(HelperErrorCode::verifyFailed, "SleepDisabled is false, expected true"));
    // Ten readings have nine gaps between them: there is no pause after the last one, where
    // waiting could change nothing.
    EXPECT_EQ(pauses, std::vector<double>(9, 0.05));
    EXPECT_EQ(power.reads, 10);
    EXPECT_TRUE(logged("[acquire] verify SleepDisabled failed: expected true, got false; remaining actions skipped"));
    EXPECT_TRUE(service.engine().leases().leases().empty()) << "rolled back";

    // A setting that stays unreadable.
    power.setting = true;
    // Shutdown clears the setting and reads it back up to ten times, so all ten readings have to
    // be scripted; with fewer, a later one could show the real value and succeed.
    power.scriptedReadings.assign(10, std::nullopt);
    const auto error = service.shutdown();
    // Unlike the requests, shutdown() hands its error back and does not throw.
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(*error, HelperError(HelperErrorCode::verifyFailed, "SleepDisabled is unreadable, expected false"));
    EXPECT_EQ(lastAction().detail, "expected false, got unreadable");
    EXPECT_FALSE(lastAction().succeeded);
}

TEST_F(HelperServiceTest, ForcedSleepIsCheckedAgainOnAFreshReading) {
    power.machine.lidClosed = true;
    acquire();
    // The lid opens between the release's decision and the sleep.
    const int releaseSnapshot = power.snapshots + 1;
    // The release takes one snapshot to decide and a fresh one just before the sleep. Opening the
    // lid only for snapshots after the first makes the decision say sleep and the later reading
    // say no.
    power.beforeSnapshot = [&](int number) {
        if (number > releaseSnapshot) power.machine.lidClosed = false;
    };

    service.release("app", true, false, &peer);
    EXPECT_EQ(power.sleeps, 0);
    EXPECT_EQ(lastAction().kind, "forceSleep");
    // A skipped sleep counts as a success. Its detail tells it apart from a sleep that took place,
    // which is recorded without one.
    EXPECT_TRUE(lastAction().succeeded);
    EXPECT_EQ(lastAction().detail, "skipped after re-check");
    EXPECT_TRUE(
        logged("[release] forced sleep skipped after re-check (lid open, clamshellCausesSleep absent, AC true)"));

    // With the lid still closed the machine sleeps.
    power.beforeSnapshot = nullptr;
    // The callback above left the lid open, so it has to be closed again before the second round.
    power.machine.lidClosed = true;
    acquire();
    service.release("app", true, false, &peer);
    EXPECT_EQ(power.sleeps, 1);
    EXPECT_EQ(lastAction(),
              (HelperStatus::LastAction{"forceSleep", Date{now.seconds + wallOffset}, true, std::nullopt}));
    EXPECT_TRUE(logged("[release] forced system sleep"));
}

TEST_F(HelperServiceTest, SleepNowSleepsWithoutTheRecheckAndReportsFailures) {
    // An open lid would stop the forced sleep that follows a release; a direct request goes ahead
    // regardless.
    power.machine.lidClosed = false;
    service.sleepNow(nullptr);
    EXPECT_EQ(power.sleeps, 1);
    EXPECT_TRUE(logged("Sleep now requested"));

    power.sleepFailure = PowerControlError::unavailable("cannot connect to the system bus");
    // The caller gets internalError with the bare message, while the log and the last action also
    // keep the kind of the power control's error.
    EXPECT_EQ(failure([&] { service.sleepNow(nullptr); }),
              HelperError(HelperErrorCode::internalError, "cannot connect to the system bus"));
    EXPECT_EQ(lastAction().detail, "unavailable(\"cannot connect to the system bus\")");
    EXPECT_FALSE(lastAction().succeeded);
    EXPECT_TRUE(logged("[sleepNow] forced sleep failed: unavailable(\"cannot connect to the system bus\")"));
}

// The decision goes by uid: a peer with uid 1000 is turned away, one with uid 0 is served. A null
// peer, as in the test before, is served too.
TEST_F(HelperServiceTest, SleepNowIsOnlyForRoot) {
    power.machine.lidClosed = false;
    // A live lease has to exist here, or the check that a refusal leaves leases alone would prove
    // nothing.
    acquire("app");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(failure([&] { service.sleepNow(&peer); }),
                  HelperError(HelperErrorCode::notPrivileged, "Only root may put the machine to sleep"));
    EXPECT_EQ(power.sleeps, 0);
    EXPECT_EQ(service.engine().leases().leases().size(), 1u) << "a refusal drops no lease";
    EXPECT_TRUE(logged("Sleep now refused for pid 42 (uid 1000): only root may ask"));

    HelperPeer root{.pid = 1, .uid = 0};
    service.sleepNow(&root);
    EXPECT_EQ(power.sleeps, 1);
}

// The first 20 acquires empty the budget and the next 500 are refused at one instant. One refusal
// is logged at once; the other 499 are counted and reported with the first refusal after the
// window.
TEST_F(HelperServiceTest, RefusalsOfAFloodAreLoggedOncePerWindowWithACount) {
    for (int i = 0; i < 20; ++i) acquire();
    // Counts the plain line and the one that carries a count, since both begin alike.
    const auto refusalLines = [&] {
        const auto messages = sink->messages();
        return std::count_if(messages.begin(), messages.end(),
                             [](const std::string& line) { return line.starts_with("Rate limit exceeded by pid 42"); });
    };
    for (int i = 0; i < 500; ++i) EXPECT_THROW(acquire(), HelperError);
    EXPECT_EQ(refusalLines(), 1);
    // The whole budget is back by now, so it has to be spent once more before another refusal can
    // occur.
    now += LineThrottle::defaultWindow; // 20 tokens back, then refused again
    for (int i = 0; i < 20; ++i) acquire();
    EXPECT_THROW(acquire(), HelperError);
    EXPECT_EQ(refusalLines(), 2);
    EXPECT_TRUE(logged("Rate limit exceeded by pid 42 (uid 1000); 499 more refusal(s) since the last report"));
}

// A user may open connection after connection, each with a full request budget: the lines their
// requests and refusals cause are bounded per uid and summed up once the window has run out, while
// another user's lines and the service's own records of the sleep setting all pass.
TEST_F(HelperServiceTest, OneUsersRequestLinesAreBoundedAcrossConnections) {
    const auto count = [&](std::string_view prefix) {
        const auto messages = sink->messages();
        return std::count_if(messages.begin(), messages.end(),
                             [&](const std::string& line) { return line.starts_with(prefix); });
    };
    // Ten pairs are 20 requests, exactly one connection's budget, so the extra acquire is refused.
    // Over 50 connections uid 1000 causes 1000 request lines and 50 refusals, all at the same
    // virtual instant and thus in one window.
    constexpr int connections = 50, pairs = 10;
    for (int c = 0; c < connections; ++c) {
        HelperPeer connection{.pid = 100 + c, .uid = 1000};
        for (int i = 0; i < pairs; ++i) {
            acquire("app", &connection);
            service.release("app", false, false, &connection);
        }
        EXPECT_THROW(acquire("app", &connection), HelperError); // its 20 tokens are spent
    }
    // This uid has caused no line yet, so its request must be logged although the other user's
    // allowance is gone.
    HelperPeer otherUser{.pid = 7, .uid = 1001};
    acquire("tool", &otherUser);

    // Requests and refusals have separate allowances of this size, so a flood of one kind does not
    // push out the lines of the other. The cast keeps the comparison with std::count_if's result
    // signed.
    const auto budget = static_cast<long>(PeerLineBudget::defaultLinesPerWindow);
    EXPECT_EQ(count("Lease acquired by app@") + count("Lease released by app@"), budget);
    EXPECT_EQ(count("Rate limit exceeded by pid"), budget);
    EXPECT_TRUE(logged("Lease acquired by tool@7 (ttl 90.000000 s, reason <private>)"));
    // A pair turns the setting on and off again, so 500 changes each way are logged without a
    // limit. The other user's acquire adds one more.
    EXPECT_EQ(count("[acquire] SleepDisabled set to true"), connections * pairs + 1);
    EXPECT_EQ(count("[release] SleepDisabled set to false"), connections * pairs);
    EXPECT_EQ(count("more "), 0) << "no window has run out yet";

    now += PeerLineBudget::defaultWindow;
    HelperPeer later{.pid = 200, .uid = 1000};
    // A single request after the window brings out both sums, and its own line passes on the new
    // allowance.
    acquire("app", &later);
    // What was left out is 1000 request lines and 50 refusals, each less the lines that were let
    // through.
    const auto requests = connections * pairs * 2 - budget, refusals = connections - budget;
    EXPECT_TRUE(logged(std::to_string(requests) + " more request line(s) from uid 1000 in the last 10 s left out"));
    EXPECT_TRUE(logged(std::to_string(refusals) + " more refusal line(s) from uid 1000 in the last 10 s left out"));
    EXPECT_TRUE(logged("Lease acquired by app@200 (ttl 90.000000 s, reason <private>)"));
}

// The setting is found on and no predecessor's record comes with it, so no client is known to want
// it and start() clears it.
TEST_F(HelperServiceTest, StartClearsAStraySettingAndSleepsAfterTheGrace) {
    power.setting = true;
    power.machine.lidClosed = true;

    EXPECT_FALSE(service.start().has_value());
    EXPECT_EQ(power.writes, std::vector<bool>{false});
    EXPECT_EQ(lastAction().kind, "verifySleepDisabled");
    EXPECT_TRUE(logged("Helper starting (SleepDisabled=true, lid=closed)"));
    EXPECT_TRUE(
        logged("Lid closed with a stray SleepDisabled; forced sleep in 15.000000 s unless a client re-acquires"));
    // The sleep is put off by 15 s, which leaves a client that lost its helper time to come back
    // and acquire again.
    EXPECT_EQ(service.engine().nextDeadline(), now + 15);

    // At 1014 the grace still runs. At 1015, the deadline itself, the sleep is due, so the
    // comparison includes the instant.
    now += 14;
    service.tick();
    EXPECT_EQ(power.sleeps, 0);
    now += 1;
    service.tick();
    EXPECT_EQ(power.sleeps, 1);
}

// A sleep decided on before the machine woke must not hit it afterwards.
TEST_F(HelperServiceTest, AWakeDropsThePendingForcedSleep) {
    power.setting = true;
    power.machine.lidClosed = true;
    service.start();
    // start() may have raised the count already, so it is read here to single out the change made
    // by the wake.
    const int changes = scheduleChanges;

    service.systemDidWake();
    EXPECT_EQ(service.engine().nextDeadline(), std::nullopt);
    // The deadline is gone, and whoever arms the timer has to be told so.
    EXPECT_EQ(scheduleChanges, changes + 1);
    EXPECT_TRUE(logged("System woke; pending forced sleep dropped"));
}

// Each case has a machine and a service of its own, so leases and the last action do not pass from
// one to the next. The clock and the sink are still the fixture's, which lets logged() see the
// lines.
TEST_F(HelperServiceTest, TickRecordsEmergenciesWithTheirDetail) {
    struct Case {
        // Applied after both leases are granted, since an acquire during an emergency would be
        // refused.
        std::function<void(PowerSnapshot&)> emergency;
        std::string detail;
        std::string line;
    };
    const Case cases[] = {
        {[](PowerSnapshot& snapshot) {
             snapshot.isOnAC = false;
             snapshot.batteryPercent = 5;
         },
         "battery 5 %", "Emergency floor reached (battery 5 %, AC false); dropped 2 lease(s)"},
        {[](PowerSnapshot& snapshot) { snapshot.thermal = ThermalLevel::critical; }, "thermal critical",
         "Thermal state critical; dropped 2 lease(s)"},
    };
    for (const auto& c : cases) {
        FakePowerControl machine;
        HelperService emergencyService(machine, {.clock = [this] { return now; },
                                                 .wallClock = [] { return Date{0}; },
                                                 .logSubsystem = "test.helper",
                                                 .pause = [](double) {},
                                                 .logSink = sink});
        // One lease comes from a connection and one without; an emergency drops both, hence the
        // count of 2 in the log.
        emergencyService.acquire("app", 90, "", &peer);
        emergencyService.acquire("cli.7", 90, "", nullptr);
        // With the setting already off and the lid open, the emergency has no action to run, so its
        // record stays the last one.
        machine.setting = false;
        c.emergency(machine.machine);

        emergencyService.tick();
        EXPECT_TRUE(emergencyService.engine().leases().leases().empty());
        // Read from this service directly, because the fixture's lastAction() asks the fixture's
        // own service, which has done nothing here.
        ASSERT_TRUE(emergencyService.lastAction().has_value());
        EXPECT_EQ(emergencyService.lastAction()->kind, "emergency");
        EXPECT_EQ(emergencyService.lastAction()->detail, c.detail);
        EXPECT_TRUE(logged(c.line)) << c.line;
    }
}

// Expiry includes the deadline: the lease of 5 s taken at 1000 is dropped by the tick at 1005. As
// it was the last one, the setting is cleared in the same tick.
TEST_F(HelperServiceTest, TickLogsExpiredLeases) {
    acquire("app", &peer, 5);
    now += 5;
    service.tick();
    EXPECT_TRUE(logged("Lease of app@42 expired"));
    EXPECT_EQ(power.setting, false);
}

TEST_F(HelperServiceTest, StatusReportsLiveLeasesOnTheWallClock) {
    power.machine.lidClosed = true;
    power.machine.clamshellCausesSleep = false;
    // The reason is longer than what is kept: of the 100 characters, status shows the first 64.
    service.acquire("app", 90, std::string(100, 'r'), &peer);
    service.acquire("cli.7", 5, "tool", nullptr);
    service.setEmergencyFloor(12, nullptr);
    now += 2;

    HelperStatus status = service.status();
    EXPECT_EQ(status.helperVersion, LumivaleCore::version);
    EXPECT_EQ(status.protocolVersion, 4);
    EXPECT_TRUE(status.sleepDisabled);
    EXPECT_EQ(status.lidClosed, true);
    EXPECT_EQ(status.clamshellCausesSleep, false);
    EXPECT_EQ(status.emergencyFloorPercent, 12);
    EXPECT_FALSE(status.emergencyActive);
    ASSERT_EQ(status.leases.size(), 2u);
    // The lease that ends first is listed first although it was taken second. Its end at 1005
    // becomes 1,700,000,005 on the wall clock, and its owner is absent because no connection asked
    // for it.
    EXPECT_EQ(status.leases[0], (HelperStatus::LeaseInfo{"cli.7", "tool", Date{1000 + 5 + wallOffset}, std::nullopt}));
    EXPECT_EQ(status.leases[1],
              (HelperStatus::LeaseInfo{"app", std::string(64, 'r'), Date{1000 + 90 + wallOffset}, 42}));

    // A lease whose expiry is now is over; an emergency shows without leases too.
    now = MonotonicInstant{1005};
    power.machine.isOnAC = false;
    // Equal to the floor set above: a battery at the floor is already an emergency, not just one
    // below it.
    power.machine.batteryPercent = 12;
    status = service.status();
    ASSERT_EQ(status.leases.size(), 1u);
    EXPECT_EQ(status.leases[0].clientID, "app");
    EXPECT_TRUE(status.emergencyActive);
    // The clock stands still between the calls, so the encoded status has to decode to exactly the
    // value read just before.
    EXPECT_EQ(HelperStatus::decode(service.statusData()), status);
}

// Both ends of the range are allowed: 3 and 20 pass, 2 and 21 are refused.
TEST_F(HelperServiceTest, EmergencyFloorAccepts3To20) {
    for (std::int64_t percent : {2, 21})
        EXPECT_EQ(failure([&] { service.setEmergencyFloor(percent, nullptr); }),
                  HelperError(HelperErrorCode::invalidArgument, "Emergency floor outside 3...20"));
    // Read after the refused calls, so that the two changes expected below belong to the two
    // accepted ones.
    const int changes = scheduleChanges;
    service.setEmergencyFloor(3, nullptr);
    service.setEmergencyFloor(20, nullptr);
    EXPECT_EQ(service.engine().policy().emergencyFloorPercent(), 20);
    EXPECT_EQ(scheduleChanges, changes + 2);
    EXPECT_TRUE(logged("Emergency floor set to 3 %"));
    // A floor is stored without a look at the battery; a later tick or status compares the two.
    EXPECT_EQ(power.snapshots, 0);
}

TEST_F(HelperServiceTest, EveryOperationEndsWithAScheduleChange) {
    acquire();
    const int changes = scheduleChanges;
    // The renewal moves the lease's deadline, so the timer needs arming anew even when the power
    // control has nothing to do.
    service.renew("app", 90, &peer); // the setting is on already: no actions
    EXPECT_EQ(scheduleChanges, changes + 1);
    EXPECT_EQ(power.writes.size(), 1u);
}

// An ID outside the allowed form is logged as its length alone, so that a line break or other odd
// bytes in it cannot shape the log.
TEST_F(HelperServiceTest, MalformedClientIDsNeverReachTheLog) {
    const std::string longID(70, 'a');
    EXPECT_EQ(HelperService::logID(longID), "<invalid 70 bytes>");
    EXPECT_EQ(HelperService::logID("cli.4711"), "cli.4711");

    // The space and the line break count as bytes too, which makes seven.
    EXPECT_EQ(failure([&] { service.acquire("bad id\n", 90, "", &peer); }).code(), HelperErrorCode::invalidArgument);
    EXPECT_TRUE(logged("Lease refused for <invalid 7 bytes>@42: invalidClientID"));
    // A renewal only looks the client up, so an ID that is too long comes back as unknown and not
    // as invalid. The release further down is not refused at all, but its log line still hides the
    // ID.
    EXPECT_EQ(failure([&] { service.renew(longID, 90, &peer); }).code(), HelperErrorCode::leaseUnknown);
    EXPECT_TRUE(logged("Renew refused for <invalid 70 bytes>@42: unknownClient"));
    service.release(longID, true, false, &peer);
    EXPECT_TRUE(logged("Lease released by <invalid 70 bytes>@42 (forceSleepIfLidClosed=true, externalDisplay=false)"));
}

TEST_F(HelperServiceTest, OneUserCannotTakeEveryLeaseSlot) {
    // Bob starts sixteen holds, each its own process; alice's application then asks for its lease.
    std::vector<std::unique_ptr<HelperPeer>> holds;
    // An empty entry stands for a granted lease, so the entries stay in the order of the pids.
    std::vector<std::optional<HelperError>> refusals;
    for (std::int32_t pid = 200; pid < 216; ++pid) {
        holds.push_back(std::make_unique<HelperPeer>(HelperPeer{.pid = pid, .uid = 1001}));
        try {
            service.acquire("cli." + std::to_string(pid), 20, "lumivale hold sleep", holds.back().get());
            refusals.emplace_back();
        } catch (const HelperError& error) {
            refusals.emplace_back(error);
        }
    }
    // Of the 16 requests 12 are granted. The budget per connection plays no part, as each hold
    // uses a connection of its own.
    const auto held = std::count(refusals.begin(), refusals.end(), std::nullopt);
    EXPECT_EQ(held, 12) << "a user alone keeps enough for the application and many holds";
    ASSERT_TRUE(refusals.back().has_value());
    EXPECT_EQ(*refusals.back(),
              HelperError(HelperErrorCode::tooManyClients,
                          "Too many live leases: your user holds some, and the last slots are kept for users that "
                          "hold none"));

    // This peer's uid holds no lease yet, so it may have one of the slots that were kept back.
    acquire("app", &peer);
    EXPECT_TRUE(service.engine().leases().isLive("app", 42, now));
    EXPECT_TRUE(logged("Lease acquired by app@42 (ttl 90.000000 s, reason <private>)"));
}

// The mapping loses detail: three engine codes become invalidArgument and two become
// tooManyClients, so the message is what tells them apart for a client. A thermal emergency goes
// out as internalError.
TEST_F(HelperServiceTest, MapsEngineRefusalsToHelperErrors) {
    using Code = HelperEngineError::Code;
    struct Case {
        Code from;
        HelperErrorCode code;
        std::string message;
    };
    const Case cases[] = {
        {Code::unknownClient, HelperErrorCode::leaseUnknown, "No live lease for this client; acquire again"},
        {Code::invalidTTL, HelperErrorCode::invalidArgument, "TTL must be a positive finite number"},
        {Code::invalidClientID, HelperErrorCode::invalidArgument, "Client ID must match [A-Za-z0-9._-]{1,64}"},
        {Code::tooManyClients, HelperErrorCode::tooManyClients, "Too many live leases"},
        {Code::userShareTaken, HelperErrorCode::tooManyClients,
         "Too many live leases: your user holds some, and the last slots are kept for users that hold none"},
        {Code::emergencyFloor, HelperErrorCode::emergencyFloor, "Battery at or below the emergency floor"},
        {Code::thermalEmergency, HelperErrorCode::internalError, "Thermal state critical"},
        {Code::invalidEmergencyFloor, HelperErrorCode::invalidArgument, "Emergency floor outside 3...20"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HelperService::map(HelperEngineError(c.from)), HelperError(c.code, c.message));
}

TEST_F(HelperServiceTest, GoingDownSuppressesForcedSleepAndIsRecorded) {
    power.machine.lidClosed = true;
    acquire();
    service.systemWillGoDown("PrepareForShutdown");
    EXPECT_EQ(lastAction().kind, "goingDown");
    EXPECT_EQ(lastAction().detail, "PrepareForShutdown");
    EXPECT_TRUE(logged("System going down (PrepareForShutdown); forced sleep suppressed"));

    // The lid is closed and the client asks for a sleep, which would normally be forced. While the
    // system goes down only the setting is cleared.
    service.release("app", true, false, &peer);
    EXPECT_EQ(power.sleeps, 0);
    EXPECT_EQ(power.setting, false);

    // Cancelling lifts the suppression, so the same acquire and release now end in a sleep.
    service.systemGoingDownCancelled();
    acquire();
    service.release("app", true, false, &peer);
    EXPECT_EQ(power.sleeps, 1);
}

// The fake is not told to carry a hand-over here, so shutdown clears the setting although two
// leases are still live.
TEST_F(HelperServiceTest, ShutdownDropsEveryLeaseAndClearsTheSetting) {
    acquire();
    service.acquire("cli.9", 90, "", nullptr);

    EXPECT_FALSE(service.shutdown().has_value());
    EXPECT_TRUE(service.engine().leases().leases().empty());
    EXPECT_EQ(power.setting, false);
    EXPECT_EQ(power.sleeps, 0);
    EXPECT_TRUE(logged("Helper shutting down; dropped 2 lease(s)"));
    EXPECT_TRUE(logged("[shutdown] SleepDisabled set to false"));
}

TEST_F(HelperServiceTest, ARestartHandsTheSettingOverUntilTheLastLeaseWouldHaveRunOut) {
    power.handOverCarries = true;
    power.machine.lidClosed = true;
    acquire("app", &peer, 90);
    now += 10;
    HelperPeer cli{.pid = 43, .uid = 1001};
    // Ends at 1010 + 60 = 1070, before the app's 1090, so it stands first in the record although
    // it was taken later.
    acquire("cli", &cli, 60);
    // Compared again after the shutdown and after the successor's start: a write in either would
    // mean the setting was touched during the change of process.
    const auto writes = power.writes;

    EXPECT_FALSE(service.shutdown().has_value());
    const std::vector<CarriedLease> handedOver{{"cli", 43, MonotonicInstant{1070}},
                                               {"app", 42, MonotonicInstant{1090}}};
    EXPECT_EQ(power.handOvers, std::vector<std::vector<CarriedLease>>{handedOver});
    EXPECT_EQ(power.writes, writes); // the setting is not cleared
    // At 1010 the later of the two deadlines, 1090, is 80 s away. The successor starts at 1015 and
    // reports the remaining 75 s.
    EXPECT_TRUE(logged("Helper shutting down with 2 lease(s); SleepDisabled is handed over to the next helper for at "
                       "most 80.000000 s and ends with the service"));

    now += 5;
    // Has to be in place before start(), where the successor decides between keeping the setting
    // and clearing it as a stray.
    power.carried = power.storedRecord;
    HelperService successor(power, configuration());
    EXPECT_FALSE(successor.start().has_value());
    EXPECT_EQ(power.writes, writes);
    EXPECT_EQ(power.setting, true);
    EXPECT_TRUE(logged("SleepDisabled carried over from the previous helper for 2 lease(s); kept for at most "
                       "75.000000 s for their clients to come back"));
    // The next deadline is the end of the first entry, although the hold as a whole lasts until
    // 1090.
    EXPECT_EQ(successor.engine().nextDeadline(), MonotonicInstant{1070});

    // No client came back: it ends like their leases, with the lid closed in a forced sleep.
    now = MonotonicInstant{1070};
    successor.tick();
    EXPECT_EQ(power.setting, true);
    now = MonotonicInstant{1089.9};
    successor.tick();
    EXPECT_EQ(power.sleeps, 0);
    now = MonotonicInstant{1090};
    successor.tick();
    EXPECT_EQ(power.setting, false);
    EXPECT_EQ(power.sleeps, 1);
    EXPECT_TRUE(logged("Hold carried over from the previous helper ended"));
}

TEST_F(HelperServiceTest, WhatIsCarriedOverDependsOnLiveLeasesAndOnWhatThePredecessorSaid) {
    // Nothing holds: nothing to hand over, the setting is cleared as ever.
    power.handOverCarries = true;
    acquire("app", &peer, 30);
    // No tick has run since the lease reached its end, so shutdown has to go by the clock to see
    // that nothing is live.
    now += 30;
    EXPECT_FALSE(service.shutdown().has_value());
    EXPECT_TRUE(power.handOvers.empty());
    EXPECT_EQ(power.setting, false);

    // A predecessor that died before it kept a record said nothing: the longest time-to-live.
    power.setting = true;
    // An explicit empty record, which differs from carried.reset(): a setting was carried but
    // nothing is known about its clients. With nothing carried at all, start() would clear the
    // setting as a stray.
    power.carried = std::optional<std::vector<CarriedLease>>{};
    HelperService afterCrash(power, configuration());
    afterCrash.start();
    // At 1030 this gives 1210: with no deadlines to go by, the hold must cover the longest lease
    // that could have been granted.
    EXPECT_EQ(afterCrash.engine().holdsUntil(now), now + 180);

    // A carried setting that is found off is no hold.
    power.setting = false;
    // The record still names a client, but the setting it speaks of is gone, so there is nothing
    // left to keep.
    power.carried = std::vector<CarriedLease>{{"app", 42, now + 60}};
    HelperService afterLoss(power, configuration());
    afterLoss.start();
    EXPECT_TRUE(afterLoss.engine().carriedLeases().empty());
}

// Helpers that die without a word, one after another, with clients renewing in between: each
// successor keeps the setting until the last live lease's deadline and never longer than the
// longest time-to-live after its predecessor ended.
class HandOverTest : public HelperServiceTest {
protected:
    // The lid is closed so that the end of a hold also shows as a forced sleep.
    HandOverTest() {
        power.handOverCarries = true;
        power.machine.lidClosed = true;
    }

    // The next process, started on what the store holds, read from the record's text as the
    // adapter reads it; the previous one is gone (crashed, or ended with a hand-over).
    HelperService& restart() {
        // If nothing was stored, nothing is carried, and the next start() treats a setting that is
        // on as a stray.
        power.carried.reset();
        if (power.storedRecord) power.carried = HandOverRecord::decoded(HandOverRecord::encoded(*power.storedRecord));
        // Earlier helpers stay in the vector and are simply not called any more, which is how a
        // crash is played. As they are held by pointer, references returned before remain valid
        // when the vector grows.
        helpers.push_back(std::make_unique<HelperService>(power, configuration()));
        EXPECT_FALSE(helpers.back()->start().has_value());
        return *helpers.back();
    }

    std::vector<std::unique_ptr<HelperService>> helpers;
};

TEST_F(HandOverTest, AClientThatRenewsAfterATakeOverIsStillCarriedWhenTheNextHelperCrashes) {
    acquire("app", &peer, 90);
    EXPECT_FALSE(service.shutdown().has_value());
    now += 2;
    HelperService& second = restart();
    // The client comes back and renews for an hour; the record is a step ahead of its deadline.
    for (int i = 0; i < 121; ++i) {
        second.acquire("app", 90, "app: timer", &peer);
        now += 30;
        second.tick();
    }
    const MonotonicInstant lastRenewal = now - 30;
    // The last acquire, at 4602, gives a lease until 4692, while the record runs to 4602 + 180 =
    // 4782. Writing ahead like this saves a write at the renewals that follow.
    EXPECT_EQ(power.storedRecord, (std::vector<CarriedLease>{{"app", 42, lastRenewal + 180}}));

    // It crashes: no shutdown. The third keeps the hold past the client's own deadline until the
    // recorded instant, within the longest time-to-live after the crash.
    now += 1;
    HelperService& third = restart();
    // At 4633 the third helper knows only the record, not the shorter lease. 4782 is 149 s away
    // and so within the 180 s limit.
    EXPECT_EQ(third.engine().holdsUntil(now), lastRenewal + 180);
    now = lastRenewal + 180 - 0.1;
    third.tick();
    EXPECT_EQ(power.setting, true);
    EXPECT_EQ(power.sleeps, 0);
    now = lastRenewal + 180;
    third.tick();
    EXPECT_EQ(power.setting, false);
    EXPECT_EQ(power.sleeps, 1);
}

TEST_F(HandOverTest, TheHoldEndsAtOnceWhenEveryCarriedClientCameBackAndReleased) {
    acquire("app", &peer, 90);
    HelperPeer cli{.pid = 43, .uid = 0};
    acquire("cli", &cli, 90);
    EXPECT_FALSE(service.shutdown().has_value());
    now += 2;
    HelperService& next = restart();

    // One comes back and releases without taking a lease again, the other takes one and releases
    // it: the release of the last one ends the hold and, with the lid closed, sleeps at once.
    next.release("cli", true, false, &cli);
    EXPECT_EQ(power.setting, true);
    EXPECT_EQ(next.engine().carriedLeases(), (std::vector<CarriedLease>{{"app", 42, MonotonicInstant{1090}}}));
    // The live lease takes the place of the carried entry. If both were kept, the release below
    // would leave the setting on.
    next.acquire("app", 90, "", &peer);
    EXPECT_TRUE(next.engine().carriedLeases().empty());
    next.release("app", true, false, &peer);
    EXPECT_EQ(power.setting, false);
    EXPECT_EQ(power.sleeps, 1);
    EXPECT_FALSE(next.engine().isHolding(now));
}

// Clients that renew a 90 s lease every 30 s, as the application does. After every request the
// record still holds each live lease at least until its deadline and nothing past the longest
// time-to-live from then, so that a helper dying at any moment hands on neither less nor more; yet
// it is written again only where it would otherwise lie, once per 90 to 120 s, not at each renewal.
TEST_F(HandOverTest, RenewalsRewriteTheRecordOnlyWhereItWouldOtherwiseLie) {
    struct Case {
        const char* name;
        int clients;
        std::size_t mostRecords; // over 100 renewals of each client, in 3000 s
    };
    // A record written at R reaches at most R + 180, and a renewal at t needs t + 90, so it is
    // outgrown once t passes R + 90. One client next renews at R + 120, giving 3000 / 120 = 25
    // writes. Twelve clients renew more closely, so the bound is 3000 / 90, rounded up to 34.
    const Case cases[] = {{"one client", 1, 25}, {"twelve clients", 12, 34}};
    for (const auto& c : cases) {
        now = MonotonicInstant{1000};
        // A new fake for each case, so that neither a stored record nor the setting reaches the
        // next one.
        power = FakePowerControl();
        power.handOverCarries = true;
        HelperService helper(power, configuration());
        helper.start();
        // What a successor would read: each live lease by name, until at least its deadline and
        // at most the longest time-to-live from now; nothing once none is left.
        const auto expectRecordTrue = [&] {
            const auto& leases = helper.engine().leases();
            if (!leases.isHolding(now)) {
                EXPECT_FALSE(power.storedRecord.has_value()) << c.name << " at " << now.seconds;
                return;
            }
            ASSERT_TRUE(power.storedRecord.has_value()) << c.name << " at " << now.seconds;
            // Passes through the text form, so an entry that encoding would lose or change is
            // noticed too.
            const auto record = HandOverRecord::decoded(HandOverRecord::encoded(*power.storedRecord));
            ASSERT_TRUE(record.has_value()) << c.name;
            EXPECT_EQ(record->size(), leases.leases().size()) << c.name << " at " << now.seconds;
            for (const Lease& lease : leases.leases()) {
                // The clients share the ID "app", so the owner's pid is needed to find the right
                // entry.
                const auto entry = std::find_if(record->begin(), record->end(), [&](const CarriedLease& each) {
                    return each.clientID == lease.clientID && each.owner == lease.owner;
                });
                ASSERT_NE(entry, record->end()) << c.name << " at " << now.seconds;
                // An earlier end would let the machine sleep under a live lease after a crash; an
                // end past `now` + 180 would hold it longer than any lease may last.
                EXPECT_GE(entry->until, lease.expiresAt) << c.name << " at " << now.seconds;
                EXPECT_LE(entry->until, now + 180) << c.name << " at " << now.seconds;
            }
        };
        // A deque, because push_back leaves the addresses of its elements unchanged and the helper
        // is given pointers to them.
        std::deque<HelperPeer> clients;
        // Spreads the clients evenly over the 30 s of a round: with twelve, client 3 in round 1
        // has its turn at 1000 + 30 + 7.5 = 1037.5.
        const auto atTurn = [&](int round, int client) {
            return MonotonicInstant{1000 + 30 * round + 30.0 * client / c.clients};
        };
        for (int client = 0; client < c.clients; ++client) {
            now = atTurn(0, client);
            clients.push_back(HelperPeer{.pid = 100 + client, .uid = 1000});
            helper.acquire("app", 90, "app: session", &clients.back());
            expectRecordTrue();
        }
        // Leaves out the writes caused by the first acquires, as the limit is for renewals alone.
        const std::size_t recordsBefore = power.records.size();
        for (int round = 1; round <= 100; ++round) {
            for (int client = 0; client < c.clients; ++client) {
                now = atTurn(round, client);
                helper.renew("app", 90, &clients[static_cast<std::size_t>(client)]);
                expectRecordTrue();
            }
        }
        const std::size_t records = power.records.size() - recordsBefore;
        EXPECT_LE(records, c.mostRecords) << c.name;
        // Puts the measured number into the test report, beside the limit that is checked.
        RecordProperty(std::string(c.name) + ": records over 100 renewals each", static_cast<int>(records));
        // Each release takes its client out of the record at once.
        for (auto& client : clients) {
            now += 0.1;
            // After the last of these releases nothing is live, and the check then demands that
            // the record is gone.
            helper.release("app", false, false, &client);
            expectRecordTrue();
        }
    }
}

// Restarts in quick succession, each helper with twelve new clients that are still away when it
// hands over. Up to the record's limit every client stays named, so that when all of them come
// back to the last helper and release, the lock goes with the last release. Beyond it, the leases
// that end first hold together until the latest of them, which no release can end.
TEST_F(HandOverTest, AChainOfRestartsWithManyClientsStaysNamedUpToTheRecordsLimit) {
    struct Case {
        const char* name;
        int helpersWithClients;
        std::optional<MonotonicInstant> heldUntil; // after every client released; absent: not at all
    };
    // Eight restarts bring 8 x 12 = 96 leases, which still fit by name. Nine bring 108, and
    // folding 13 into one shared entry leaves 96 again. Those 13 are the first helper's twelve,
    // ending at 1090, and one of the second's, so the shared entry runs to 1095.
    const Case cases[] = {
        {"six restarts", 6, std::nullopt},
        {"eight restarts", 8, std::nullopt},
        // 108 leases: the 13 that end first (at 1090, and one at 1095) are folded.
        {"nine restarts", 9, MonotonicInstant{1095}},
    };
    for (const auto& c : cases) {
        now = MonotonicInstant{1000};
        power = FakePowerControl();
        power.handOverCarries = true;
        power.machine.lidClosed = true;
        helpers.clear();
        std::deque<HelperPeer> clients;
        helpers.push_back(std::make_unique<HelperService>(power, configuration()));
        helpers.back()->start();
        for (int helper = 0; helper < c.helpersWithClients; ++helper) {
            for (int client = 0; client < 12; ++client) {
                // The pid comes from the number of clients so far, so no two carried leases share
                // an owner although they all use the ID "cli".
                clients.push_back(HelperPeer{.pid = 100 + static_cast<std::int32_t>(clients.size()), .uid = 1000});
                // Twelve acquires succeed in every helper, so leases carried from earlier ones do
                // not use up the user's share of slots.
                helpers.back()->acquire("cli", 90, "hold", &clients.back());
            }
            EXPECT_FALSE(helpers.back()->shutdown().has_value()) << c.name;
            // Moves each group's deadline 5 s past the one before, which settles whose leases end
            // first when some have to be folded.
            now += 5;
            // Adds the successor to the end of `helpers`, so back() is the new process in the next
            // round.
            restart();
        }
        HelperService& last = *helpers.back();
        EXPECT_EQ(last.engine().carriedLeases().size(), c.heldUntil ? HandOverRecord::maxEntries : clients.size())
            << c.name;
        for (auto& client : clients) {
            // Checked before each release and thus before the last as well: no earlier release may
            // end the hold while a client is still away.
            EXPECT_EQ(power.setting, true) << c.name;
            last.release("cli", true, false, &client);
        }
        if (c.heldUntil) {
            // All clients have released, but the folded entry names none of them, so it can only
            // run out.
            EXPECT_EQ(last.engine().holdsUntil(now), c.heldUntil) << c.name;
            now = *c.heldUntil - 0.1;
            last.tick();
            EXPECT_EQ(power.setting, true) << c.name;
            now = *c.heldUntil;
            last.tick();
        }
        EXPECT_EQ(power.setting, false) << c.name;
        // One sleep in all: neither the restarts nor the releases before the end may cause
        // another.
        EXPECT_EQ(power.sleeps, 1) << c.name;
    }
}

TEST_F(HandOverTest, RepeatedCrashesNeverStretchTheHold) {
    // A record that claims far too long is kept back capped at the longest time-to-live.
    power.setting = true;
    // Set by hand and started without restart(), which would replace this claim by the record the
    // fake has stored.
    power.carried = std::vector<CarriedLease>{{"app", 42, MonotonicInstant{1'000'000}}};
    helpers.push_back(std::make_unique<HelperService>(power, configuration()));
    EXPECT_FALSE(helpers.back()->start().has_value());
    // Capped at 1000 + 180 = 1180 and written back at once, so the next helper reads the capped
    // instant and not the original claim.
    EXPECT_EQ(power.storedRecord, (std::vector<CarriedLease>{{"app", 42, MonotonicInstant{1180}}}));

    // The crashes come at 1015, 1030 and so on to 1150. If each start counted a new 180 s, the
    // last would hold until 1330; instead the end stays at 1180.
    for (int crash = 0; crash < 10; ++crash) {
        now += 15;
        HelperService& next = restart();
        EXPECT_EQ(next.engine().holdsUntil(now), MonotonicInstant{1180}) << crash;
    }
    now = MonotonicInstant{1180};
    helpers.back()->tick();
    EXPECT_EQ(power.setting, false);
}

} // namespace
} // namespace lumivale
