// `lumivale hold` against the real helper on a simulated machine: the hold survives a helper restart,
// also one after an upgrade replaced the running tool.
#include "LumivaleXPC/HelperClient.h"
#include "LumivaleXPC/LumivaleXPCConstants.h"
#include "Platform/CodeSigning/TrustedOwnerVerifier.h"
#include "Platform/PowerManagement/SimulatedMachine.h"
#include "Support/Eventually.h"
#include "Support/HelperProcess.h"
#include "Support/TemporaryFolder.h"
#include "Support/TestFiles.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>

namespace lumivale {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::HelperProcess;

class HoldSystemTest : public ::testing::Test {
protected:
    // The helper admits the tool as itself and this program as the application, which asks for
    // the status. Each run gets a folder of its own for its notification socket and log.
    void startHelper(const std::string& run) {
        std::filesystem::create_directories(folder / run);
        helper = std::make_unique<HelperProcess>(
            folder / run,
            std::vector<std::string>{"--simulated-machine", machine.folder().string(), "--client-executable",
                                     LumivaleXPCConstants::cliIdentifier() + "=" + tool.string(), "--client-executable",
                                     LumivaleXPCConstants::appBundleID() + "=" + testing::thisExecutable().string()});
        ASSERT_TRUE(helper->waitUntilReady()) << helper->log();
    }

    // Whether the helper holds exactly one lease, the tool's; false while it cannot be asked.
    bool toolHoldsTheLease() {
        HelperClient::Environment environment;
        environment.socketPath = machine.folder() / "helper.sock";
        environment.peerVerifier = std::make_shared<codesign::TrustedOwnerVerifier>(::geteuid());
        HelperClient client(5.0, false, LumivaleXPCConstants::machServiceName(), environment);
        auto promise = std::make_shared<std::promise<HelperResult<HelperStatus>>>();
        auto answer = promise->get_future();
        client.status([promise](HelperResult<HelperStatus> result) { promise->set_value(std::move(result)); });
        const auto result = answer.get(); // the client's time-out bounds the wait
        return result.ok() && result.value().leases.size() == 1 &&
               result.value().leases[0].clientID.starts_with("cli.");
    }

    void holdAcrossARestart(const std::function<void()>& meanwhile);

    std::filesystem::path tool = LUMIVALE_CLI_BINARY;
    testing::TemporaryFolder folder;
    SimulatedMachine machine = SimulatedMachine::create(folder.path() / "machine");
    std::unique_ptr<HelperProcess> helper;
};

// Holds while a command runs, restarts the helper (after `meanwhile`, done while the first helper
// is down) and expects the hold back soon, with no forced sleep.
void HoldSystemTest::holdAcrossARestart(const std::function<void()>& meanwhile) {
    startHelper("first");
    machine.write(SimulatedSetting::lid, "closed");
    const auto stop = folder / "stop";
    std::filesystem::create_directories(folder / "hold");
    auto held = std::async(std::launch::async, [&] {
        return testing::runToCompletion(tool,
                                        {"hold", "--simulated-machine", machine.folder().string(), "sh", "-c",
                                         "while [ ! -e \"$0\" ]; do sleep 0.05; done", stop.string()},
                                        folder / "hold");
    });
    // Whatever fails, the held command ends, so the tool never outlives the test.
    struct Stop {
        std::filesystem::path file;
        ~Stop() { testing::writeFile(file, ""); }
    } stopOnExit{stop};
    ASSERT_TRUE(eventually([&] { return toolHoldsTheLease(); }, 20s)) << helper->log();

    // A restarted helper knows no lease and, with the lid closed, forces sleep 15 s after it starts.
    helper->signal(SIGTERM);
    ASSERT_EQ(helper->waitForExit(), 0);
    helper.reset();
    meanwhile();
    startHelper("second");
    const auto restarted = std::chrono::steady_clock::now();
    EXPECT_TRUE(eventually([&] { return toolHoldsTheLease(); }, 10s)) << helper->log();
    EXPECT_LT(std::chrono::steady_clock::now() - restarted, 10s);
    EXPECT_TRUE(machine.forcedSleeps().empty());
    EXPECT_EQ(helper->log().find("does not satisfy"), std::string::npos) << helper->log();

    testing::writeFile(stop, "");
    EXPECT_EQ(held.get().status, 0) << testing::readFile(folder / "hold/program.err");
}

TEST_F(HoldSystemTest, TheHoldIsTakenAgainSoonAfterAHelperRestart) {
    holdAcrossARestart([] {});
}

// A package upgrade renames the new tool over the installed one while `hold` runs the old one,
// then restarts the helper: the running tool is still the installed tool.
TEST_F(HoldSystemTest, TheHoldIsTakenAgainAfterAnUpgradeReplacedTheRunningTool) {
    std::filesystem::create_directories(folder / "bin");
    const auto installed = folder / "bin/lumivale";
    std::filesystem::copy_file(LUMIVALE_CLI_BINARY, installed);
    tool = installed;
    holdAcrossARestart([&] {
        const auto fresh = folder / "bin/lumivale.dpkg-new";
        std::filesystem::copy_file(LUMIVALE_CLI_BINARY, fresh);
        std::filesystem::rename(fresh, installed);
    });
}

} // namespace
} // namespace lumivale
