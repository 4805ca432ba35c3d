// The service over the real power management: logind is a fake on a private bus, the service
// manager's store is kept in memory, and the service and its tick schedule run on virtual time.
#include "LumivaleHelperKit/HelperDaemon.h"
#include "LumivaleHelperKit/HelperService.h"
#include "LumivaleHelperKit/IOKitPowerAdapter.h"
#include "LumivaleHelperKit/TickScheduler.h"
#include "Platform/PowerManagement/LinuxPowerManagement.h"
#include "Platform/ServiceManager/InMemoryDescriptorStore.h"
#include "Platform/SystemLog/CapturingLogSink.h"
#include "Support/FakeLogind.h"
#include "Support/FixtureTree.h"
#include "Support/PrivateBus.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lumivale {
namespace {

using testing::FakeLogind;

constexpr std::uint32_t previousPid = 4242;

class ServiceOverLogindTest : public ::testing::Test {
protected:
    // One process of the helper: its power management, power control and service.
    struct Helper {
        LinuxPowerManagement power;
        IOKitPowerAdapter adapter{power};
        HelperService service;

        Helper(LinuxPowerManagementOptions options, HelperService::Configuration configuration)
            : power(std::move(options)), service(adapter, std::move(configuration)) {}
    };

    void SetUp() override {
        bus = testing::startPrivateBus();
        if (!bus) GTEST_SKIP() << testing::noDBusDaemon;
        logind = std::make_unique<FakeLogind>(bus->address());
    }

    std::unique_ptr<Helper> helper() {
        LinuxPowerManagementOptions options;
        options.root = tree.root();
        options.busAddress = bus->address();
        options.inhibitorWho = "lumivale-test";
        options.store = store;
        options.logProblem = [this](std::string_view problem) { problems.emplace_back(problem); };
        return std::make_unique<Helper>(
            std::move(options), HelperService::Configuration{.policy = HelperDaemon::policy(),
                                                             .clock = [this] { return now; },
                                                             .logSubsystem = "test.helper",
                                                             .pause = [this](double seconds) { now += seconds; },
                                                             .logSink = sink});
    }

    // The previous process held a lease of 90 s for `clientID` and handed its lock over at its
    // exit; logind lists that lock under its pid.
    void previousProcessHeld(std::string_view clientID) {
        logind->withState([](FakeLogind::State& state) { state.inhibitorPid = previousPid; });
        auto previous = helper();
        previous->power.setSleepDisabled(true);
        ASSERT_TRUE(previous->adapter.handOverSleepDisabled({{std::string(clientID), peer.pid, now + 90}}));
        logind->withState([](FakeLogind::State& state) { state.inhibitorPid.reset(); });
        store->restartService();
    }

    void refuseInhibit(bool refused) {
        logind->withState([&](FakeLogind::State& state) {
            state.inhibitError = refused ? "org.freedesktop.DBus.Error.NoReply" : "";
        });
    }

    std::vector<std::uint32_t> listedPids() {
        std::vector<std::uint32_t> pids;
        for (const auto& lock : logind->liveLocks()) pids.push_back(lock.pid);
        return pids;
    }

    // Runs `service`'s ticks as the daemon arms them, up to the instant `until` or until `done`;
    // the instants they ran at.
    std::vector<MonotonicInstant> tickUntil(HelperService& service, MonotonicInstant until,
                                            const std::function<bool()>& done) {
        std::vector<MonotonicInstant> ticks;
        TickScheduler scheduler;
        while (!done()) {
            const auto armed = scheduler.reschedule(now, now, service.nextDeadline());
            if (!armed || *armed > until) break;
            now = *armed;
            scheduler.fired();
            service.tick();
            ticks.push_back(now);
        }
        return ticks;
    }

    testing::FixtureTree tree;
    std::unique_ptr<testing::PrivateBus> bus;
    std::unique_ptr<FakeLogind> logind;
    std::shared_ptr<InMemoryDescriptorStore> store = std::make_shared<InMemoryDescriptorStore>();
    std::vector<std::string> problems;
    std::shared_ptr<CapturingLogSink> sink = std::make_shared<CapturingLogSink>();
    MonotonicInstant now{1000};
    HelperPeer peer{.pid = 42, .uid = 1000};
    const std::uint32_t ownPid = static_cast<std::uint32_t>(::getpid());
};

TEST_F(ServiceOverLogindTest, ATakeOverWhoseOwnLockLogindRefusesKeepsTheCarriedLeasesAndLock) {
    previousProcessHeld("app");
    ASSERT_EQ(listedPids(), std::vector<std::uint32_t>{previousPid});

    refuseInhibit(true);
    now += 2;
    auto next = helper();
    EXPECT_FALSE(next->service.start().has_value());
    EXPECT_EQ(next->service.engine().carriedLeases(),
              (std::vector<CarriedLease>{{"app", peer.pid, MonotonicInstant{1090}}}));
    EXPECT_EQ(listedPids(), std::vector<std::uint32_t>{previousPid});
    EXPECT_EQ(store->storedNames(), (std::vector<std::string>{"lease-deadline", "sleep-inhibitor"}));
    EXPECT_TRUE(next->service.status().sleepDisabled);

    // logind answers again: the next tick replaces the carried lock by this process's own.
    refuseInhibit(false);
    now += 30;
    EXPECT_FALSE(next->service.tick().has_value());
    EXPECT_EQ(listedPids(), std::vector<std::uint32_t>{ownPid});
    EXPECT_EQ(next->service.engine().carriedLeases().size(), 1u);
    EXPECT_EQ(store->storedNames(), (std::vector<std::string>{"lease-deadline", "sleep-inhibitor"}));

    // The client comes back and releases: the lock goes at once.
    next->service.acquire("app", 90, "", &peer);
    next->service.release("app", false, false, &peer);
    EXPECT_TRUE(logind->liveLocks().empty());
    EXPECT_TRUE(store->stored.empty());
}

// A removal from the store that the manager did not confirm is made again within about a second,
// not at the idle tick half a minute later, whatever the lock: this process's own, whose stored
// copy logind lists under this process, or a carried one, listed under the previous process.
TEST_F(ServiceOverLogindTest, AClearTheStoreDidNotConfirmIsMadeAgainWithinASecond) {
    for (const bool carried : {false, true}) {
        SCOPED_TRACE(carried ? "carried lock" : "own lock");
        store->stored.clear();
        refuseInhibit(false);
        if (carried) {
            previousProcessHeld("app");
            refuseInhibit(true);
        }
        auto current = helper();
        ASSERT_FALSE(current->service.start().has_value());
        current->service.acquire("app", 90, "", &peer);
        ASSERT_EQ(listedPids().size(), 1u);

        store->failingCalls = 1;
        const MonotonicInstant released = now;
        EXPECT_THROW(current->service.release("app", false, false, &peer), HelperError);
        EXPECT_EQ(logind->liveLocks().size(), 1u); // the store still holds it
        EXPECT_EQ(sink->messages().back(), "[release] set SleepDisabled=false failed: failed(\"The service manager's "
                                           "store may still hold the sleep lock\"); trying again in 1 s");

        const auto ticks = tickUntil(current->service, released + 30, [this] { return logind->liveLocks().empty(); });
        EXPECT_TRUE(logind->liveLocks().empty());
        EXPECT_TRUE(store->stored.empty());
        ASSERT_EQ(ticks.size(), 1u);
        EXPECT_LE(ticks[0] - released, 1.1);
        EXPECT_EQ(current->service.nextDeadline(), std::nullopt); // confirmed: nothing more to try
    }
}

TEST_F(ServiceOverLogindTest, AStoreThatKeepsFailingIsTriedAgainAfterGrowingPauses) {
    auto current = helper();
    ASSERT_FALSE(current->service.start().has_value());
    current->service.acquire("app", 90, "", &peer);
    store->failure = DescriptorStoreError{"Failed to wait for the service manager: Connection timed out"};
    const MonotonicInstant released = now;
    EXPECT_THROW(current->service.release("app", false, false, &peer), HelperError);

    const auto ticks = tickUntil(current->service, released + 100, [] { return false; });
    std::vector<double> pauses;
    MonotonicInstant previous = released;
    for (const auto tick : ticks) {
        pauses.push_back(std::round((tick - previous) * 100) / 100);
        previous = tick;
    }
    EXPECT_EQ(pauses, (std::vector<double>{1.01, 2.01, 4.01, 8.01, 16.01, 30.01, 30.01}));
    EXPECT_EQ(logind->liveLocks().size(), 1u);

    store->failure.reset();
    tickUntil(current->service, now + 30.01, [this] { return logind->liveLocks().empty(); });
    EXPECT_TRUE(logind->liveLocks().empty());
    EXPECT_EQ(current->service.nextDeadline(), std::nullopt);
}

} // namespace
} // namespace lumivale
