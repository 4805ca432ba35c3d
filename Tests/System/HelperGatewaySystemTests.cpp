// The application's helper gateway against the real helper daemon on a simulated machine.
#include "LumivaleAppKit/Helper/LiveHelperGateway.h"
#include "LumivaleXPC/LumivaleXPCConstants.h"
#include "Platform/CodeSigning/TrustedOwnerVerifier.h"
#include "Platform/PowerManagement/SimulatedMachine.h"
#include "Support/HelperProcess.h"
#include "Support/TemporaryFolder.h"
#include "Support/WaitableExecutor.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>

namespace lumivale {
namespace {

using testing::HelperProcess;

// Runs one gateway call as a coroutine; the outcome is kept as a value.
template <class T> async::Task<> capture(async::Task<T> call, std::optional<HelperResult<T>>* outcome) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await call;
            outcome->emplace();
        } else {
            outcome->emplace(co_await call);
        }
    } catch (const HelperError& error) {
        outcome->emplace(error);
    }
}

async::Task<> nextEvent(async::AsyncStream<HelperClientEvent> events,
                        std::optional<std::optional<HelperClientEvent>>* got) {
    got->emplace(co_await events.next());
}

class HelperGatewaySystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        machine.write(SimulatedSetting::ac, "true");
        machine.write(SimulatedSetting::clamshell, "false"); // closing the lid alone does not sleep
        helper = std::make_unique<HelperProcess>(
            folder.path(),
            std::vector<std::string>{"--simulated-machine", machine.folder().string(), "--client-executable",
                                     LumivaleXPCConstants::appBundleID() + "=" + testing::thisExecutable().string()});
        ASSERT_TRUE(helper->waitUntilReady()) << helper->log();
        HelperClient::Environment environment;
        environment.socketPath = machine.folder() / "helper.sock";
        environment.peerVerifier = std::make_shared<codesign::TrustedOwnerVerifier>(::geteuid());
        client = std::make_unique<HelperClient>(5.0, false, LumivaleXPCConstants::machServiceName(), environment);
        gateway = std::make_unique<LiveHelperGateway>(*client, main, [this] {
            ++hintReads;
            hintReadOnMainThread = std::this_thread::get_id() == testThread;
            return externalDisplay;
        });
    }

    template <class T> HelperResult<T> run(async::Task<T> call) {
        std::optional<HelperResult<T>> outcome;
        auto task = capture(std::move(call), &outcome);
        if (!main.runUntil([&] { return outcome.has_value(); })) throw std::runtime_error("the call never completed");
        return std::move(*outcome);
    }

    testing::TemporaryFolder folder;
    SimulatedMachine machine = SimulatedMachine::create(folder.path() / "machine");
    std::unique_ptr<HelperProcess> helper;
    testing::WaitableExecutor main;
    std::unique_ptr<HelperClient> client;
    std::unique_ptr<LiveHelperGateway> gateway;
    bool externalDisplay = false;
    int hintReads = 0;
    bool hintReadOnMainThread = false;
    const std::thread::id testThread = std::this_thread::get_id();
};

TEST_F(HelperGatewaySystemTest, HoldsTheApplicationsLeaseAndReleasesItWithTheDisplayHint) {
    ASSERT_TRUE(run(gateway->acquireLease("app: timer")).ok());
    const double acquiredAt =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    auto held = run(gateway->status());
    ASSERT_TRUE(held.ok());
    ASSERT_EQ(held.value().leases.size(), 1u);
    const auto& lease = held.value().leases[0];
    EXPECT_EQ(lease.clientID, "app");
    EXPECT_EQ(lease.reason, "app: timer");
    EXPECT_EQ(lease.pid, ::getpid());
    EXPECT_NEAR(lease.expiresAt.secondsSince1970 - acquiredAt, 90, 5);
    EXPECT_EQ(machine.read(SimulatedSetting::sleepDisabled), "true");
    ASSERT_TRUE(run(gateway->renewLease()).ok());

    // Lid closed on AC with an external display: the helper lets the machine run on.
    machine.write(SimulatedSetting::lid, "closed");
    externalDisplay = true;
    ASSERT_TRUE(run(gateway->releaseLease(true)).ok());
    EXPECT_EQ(hintReads, 1);
    EXPECT_TRUE(hintReadOnMainThread);
    EXPECT_TRUE(machine.forcedSleeps().empty());
    EXPECT_EQ(machine.read(SimulatedSetting::sleepDisabled), "false");
    EXPECT_TRUE(run(gateway->status()).value().leases.empty());

    // Without a display the same release puts the machine to sleep.
    ASSERT_TRUE(run(gateway->acquireLease("app: manual")).ok());
    externalDisplay = false;
    ASSERT_TRUE(run(gateway->releaseLease(true)).ok());
    EXPECT_EQ(hintReads, 2);
    EXPECT_EQ(machine.forcedSleeps().size(), 1u);

    const auto gone = run(gateway->renewLease());
    ASSERT_FALSE(gone.ok());
    EXPECT_EQ(gone.error().code(), HelperErrorCode::leaseUnknown);
}

TEST_F(HelperGatewaySystemTest, PushesTheEmergencyFloor) {
    ASSERT_TRUE(run(gateway->setEmergencyFloor(12)).ok());
    EXPECT_EQ(run(gateway->status()).value().emergencyFloorPercent, 12);
    const auto refused = run(gateway->setEmergencyFloor(2));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().code(), HelperErrorCode::invalidArgument);
    EXPECT_EQ(run(gateway->status()).value().emergencyFloorPercent, 12);
}

TEST_F(HelperGatewaySystemTest, ALostConnectionReachesTheEventStream) {
    ASSERT_TRUE(run(gateway->acquireLease("app: auto")).ok());
    std::optional<std::optional<HelperClientEvent>> event;
    auto consumer = nextEvent(gateway->events(), &event);
    helper->signal(SIGKILL);
    ASSERT_TRUE(main.runUntil([&] { return event.has_value(); }));
    EXPECT_TRUE(event->has_value());

    const auto missing = run(gateway->renewLease());
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().code(), HelperErrorCode::connectionFailed);
}

} // namespace
} // namespace lumivale
