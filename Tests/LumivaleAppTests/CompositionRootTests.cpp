// The composition root built as the application builds it, on Qt's loop with the helper connection
// on it, but against temporary folders, a simulated laptop with the real helper daemon serving it,
// and an installer double: every port and service reaches only what it was given.
#include "LumivaleApp/Shell/CompositionRoot.h"
#include "LumivaleApp/Shell/QtEventLoop.h"
#include "LumivaleApp/Shell/QtMainExecutor.h"
#include "LumivaleAppKit/Stores/FileSessionLogStore.h"
#include "LumivaleController/L10n/EmbeddedCatalogs.h"
#include "LumivaleIntegrations/AppStateFile.h"
#include "LumivaleIntegrations/LegacyRalo.h"
#include "LumivaleXPC/LumivaleBuildConfig.h"
#include "LumivaleXPC/LumivaleXPCConstants.h"
#include "Platform/PowerManagement/SimulatedMachine.h"
#include "Platform/SystemLog/CapturingLogSink.h"
#include "Platform/Timers/Clocks.h"
#include "Support/HelperProcess.h"
#include "Support/TemporaryFolder.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <signal.h>

#include <functional>

namespace lumivale::app {
namespace {

namespace fs = std::filesystem;

// Runs the installer's work as the test says; available, no approval.
class InstallerDouble final : public PrivilegedInstaller {
public:
    // Called from inside run, before the success is returned, so a test can look at the controller
    // at that very moment; left empty, run just succeeds.
    std::function<void(HelperSetupAction)> onRun;
    bool isAvailable() const override { return true; }
    bool requiresApproval() const override { return false; }
    bool updatesWithoutPrompt() const override { return false; }
    bool supportsLegacyReplacement() const override { return false; }
    async::Task<PrivilegedRunOutcome> run(HelperSetupAction action) override {
        if (onRun) onRun(action);
        co_return PrivilegedRunOutcome::succeeded("");
    }
};

class CompositionRootTest : public ::testing::Test {
protected:
    void SetUp() override {
        machine.write(SimulatedSetting::ac, "true");
        machine.write(SimulatedSetting::clamshell, "false");
    }

    void startHelper() {
        // The test binary is itself the process that connects to the daemon, so its own path is
        // paired with the app's bundle ID here, not the made-up ownExecutable of environment().
        helper = std::make_unique<testing::HelperProcess>(
            folder.path(),
            std::vector<std::string>{"--simulated-machine", machine.folder().string(), "--client-executable",
                                     LumivaleXPCConstants::appBundleID() + "=" + testing::thisExecutable().string()});
        ASSERT_TRUE(helper->waitUntilReady()) << helper->log();
    }

    // Each call builds a new environment over the same fixture members: a second root gets the
    // same folders, installer and log sink as the first, so whatever the first left on disk is
    // there for it to read.
    CompositionRoot::Environment environment() {
        return {.folders = {.home = folder / "home", .configHome = folder / "config", .dataHome = folder / "data"},
                .simulatedMachine = machine.folder().string(),
                .helperLoop = helperLoop,
                .notificationBus = nullptr,
                .installer = installer,
                .ownExecutable = (folder / "app/bin/lumivale-app").string(),
                .clock = [] { return Date{timers::wallSeconds()}; },
                .processID = 4242,
                .text = Localizer("en", "en_US", embeddedStringCatalog("en"), "UTC"),
                .logSink = logSink};
    }

    // Runs Qt's loop, where the helper's replies arrive, until the operation has finished.
    template <class T> void finish(const async::Task<T>& task) {
        // Thirty seconds in all. Readiness is asked once more after the loop, so an operation that
        // finishes in the very last pass still counts, and one that does not fails with the
        // helper's log where there is a helper.
        const QDeadlineTimer deadline(30'000);
        while (!task.isReady() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        ASSERT_TRUE(task.isReady()) << (helper ? helper->log() : "no helper");
    }

    // The order of declaration matters from here on: machine lies inside folder, and helperLoop is
    // built on main. Destruction runs the other way round, so the helper object goes before the
    // machine and the folder it was given.
    testing::TemporaryFolder folder;
    SimulatedMachine machine = SimulatedMachine::create(folder.path() / "machine");
    std::unique_ptr<testing::HelperProcess> helper;
    QtMainExecutor main;
    QtEventLoop helperLoop{main};
    std::shared_ptr<InstallerDouble> installer = std::make_shared<InstallerDouble>();
    std::shared_ptr<CapturingLogSink> logSink = std::make_shared<CapturingLogSink>();
};

TEST_F(CompositionRootTest, TheStoresLiveInTheGivenFoldersAndReadThePredecessorsDataCopiedFirst) {
    const auto support = folder / "data" / LumivaleBuildConfig::supportFolderName();
    SessionLog predecessors;
    // One session of an hour: 1767229200 - 1767225600 = 3600 seconds. It has to be saved before
    // the first root is built, as that root's log is compared right after construction.
    predecessors.append(
        {.start = Date{1767225600}, .end = Date{1767229200}, .endReason = SessionEndReason::userStopped()});
    FileSessionLogStore(folder / "data" / std::string(LegacyRalo::supportFolderName) / "history.json")
        .save(predecessors);
    {
        // The braces end this root before the next is built, so what the second one shows has come
        // through the files and not from an object still alive.
        CompositionRoot root(main, environment());
        EXPECT_EQ(root.controller().log().entries(), predecessors.entries());
        EXPECT_EQ(root.stateFile(), support / "state.json");
        root.controller().editSettings([](Settings& s) { s.batteryFloorPercent = 33; });
        EXPECT_TRUE(fs::exists(folder / "config" / LumivaleBuildConfig::bundleID()));
        EXPECT_EQ(root.launchAtLogin().entryPath().parent_path(), folder / "config/autostart");
        finish(root.controller().settle());
    }
    CompositionRoot again(main, environment());
    EXPECT_EQ(again.controller().settings().batteryFloorPercent, 33);
    // Still one entry: building a root a second time over the same folders has not appended the
    // predecessor's session again.
    EXPECT_EQ(again.controller().log().entries(), predecessors.entries());
    EXPECT_TRUE(fs::exists(support / "history.json"));
    finish(again.controller().settle());
}

TEST_F(CompositionRootTest, TheControllerHoldsItsLeaseAtTheSimulatedLaptopsHelperAndTheSetupModelReadsThroughIt) {
    startHelper();
    CompositionRoot root(main, environment());
    auto& controller = root.controller();
    finish(controller.start(SessionMode::manual()));
    ASSERT_TRUE(controller.isHoldingLease()) << helper->log();
    const auto report = AppStateFile::read(root.stateFile());
    ASSERT_TRUE(report);
    EXPECT_TRUE(report->holdingLease);

    // Removing the helper stops the session first, so the lease goes back while the helper runs;
    // the removal is then confirmed by the controller's own reading of the helper.
    std::optional<bool> heldWhenRemoved;
    // Both the lease and the session are looked at, since either one still standing here would
    // mean the removal began too early. The optional stays empty if the installer is never run,
    // and an empty optional does not equal false, so the check below fails in that case too.
    installer->onRun = [&](HelperSetupAction action) {
        heldWhenRemoved = controller.isHoldingLease() || controller.isActive();
        if (action == HelperSetupAction::uninstall) {
            // The process has to be gone before run reports success; otherwise the reading that
            // confirms the removal could still find it answering.
            helper->signal(SIGTERM);
            helper->waitForExit();
        }
    };
    finish(root.setup().perform(HelperSetupAction::uninstall));
    EXPECT_EQ(heldWhenRemoved, false);
    EXPECT_EQ(root.setup().phase(),
              HelperSetupModel::Phase{HelperSetupModel::Phase::Succeeded{HelperSetupAction::uninstall}})
        << helper->log();
    EXPECT_TRUE(controller.helper().isMissing());
    finish(controller.settle());
}

} // namespace
} // namespace lumivale::app
