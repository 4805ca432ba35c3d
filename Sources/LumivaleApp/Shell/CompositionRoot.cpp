/*
 * Assembles the application's services and joins them around one controller. A plain environment
 * struct carries everything that differs between a live and a simulated run, and the constructor
 * builds from it in dependency order: notifier and state reporter, data migration, stores and
 * helper gateway, then the controller, and last the setup model that calls back into it. The small
 * coroutines at the top are what the setup model runs to refresh the helper, wait, and end a
 * session before removal. Destruction stops the controller's loop before any member goes.
 */
#include "LumivaleApp/Shell/CompositionRoot.h"

#include "LumivaleAppKit/Activity/LiveProcessActivity.h"
#include "LumivaleAppKit/Helper/LiveHelperGateway.h"
#include "LumivaleAppKit/HelperInstallation/PrivilegedInstallers.h"
#include "LumivaleAppKit/Integrations/LiveAgentIntegrations.h"
#include "LumivaleAppKit/Migration/LegacyMigration.h"
#include "LumivaleAppKit/Snapshots/LiveSnapshotProvider.h"
#include "LumivaleAppKit/Stores/FileSessionLogStore.h"
#include "LumivaleAppKit/Stores/FileStateReporter.h"
#include "LumivaleAppKit/Stores/UserDefaultsSettingsStore.h"
#include "LumivaleAppKit/Updates/UpdatePolicy.h"
#include "LumivaleController/Async/Sleep.h"
#include "LumivaleCore/Version.h"
#include "LumivaleDesktop/DBusDesktopNotificationBus.h"
#include "LumivaleIntegrations/AppDefaults.h"
#include "LumivaleIntegrations/AppStateFile.h"
#include "LumivaleXPC/LumivaleBuildConfig.h"
#include "LumivaleXPC/LumivaleXPCConstants.h"
#include "Platform/CodeSigning/TrustedOwnerVerifier.h"
#include "Platform/PowerManagement/LinuxPowerManagement.h"
#include "Platform/PowerManagement/SimulatedPowerManagement.h"
#include "Platform/ProcessInspection/OwnExecutable.h"
#include "Platform/SystemLog/Logger.h"
#include "Platform/Timers/Clocks.h"

#include <unistd.h>

#include <system_error>

namespace lumivale::app {

namespace {

// Each helper call of the application gives up after this many seconds.
constexpr double helperTimeout = 5.0;

// The controller is taken by value so that the coroutine's own frame keeps it alive while the
// refresh is suspended. The state is read only after the refresh has completed, so the caller
// doesn't get the one from before.
async::Task<HelperReachability> refreshAndRead(std::shared_ptr<AppController> controller) {
    co_await controller->refreshHelper();
    co_return HelperReachability(controller->helper());
}

async::Task<void> sleepFor(timers::MainExecutor& main, double seconds) { co_await async::sleep(main, seconds); }

// Removing the helper ends the session first, so the lease is released while the helper still runs:
// a stop in the row of users' commands, after every command that came before the removal.
async::Task<void> stopBeforeUninstall(std::shared_ptr<AppController> controller, HelperSetupAction action) {
    // Any other action finishes here without touching the controller, so installing doesn't end a
    // running session.
    if (action == HelperSetupAction::uninstall)
        co_await controller->performAndWait(LumivaleCommand::off(), std::nullopt, AppController::CommandSource::menu);
}

HelperClient::Environment helperEnvironment(const CompositionRoot::Environment& environment) {
    HelperClient::Environment helper;
    // With a simulated machine at /tmp/sim, the client connects to /tmp/sim/helper.sock and
    // expects the owner to be this process's effective user. Without one, the client's default
    // socket and verifier stay in place.
    if (environment.simulatedMachine) {
        // The demonstration helper of a simulated machine runs as this user, not as root.
        helper.socketPath = std::filesystem::path(*environment.simulatedMachine) / "helper.sock";
        helper.peerVerifier = std::make_shared<codesign::TrustedOwnerVerifier>(::geteuid());
    }
    if (environment.helperLoop) {
        // The loop outlives the client, which keeps its time-outs on the loop's timers.
        helper.loop = environment.helperLoop;
    }
    return helper;
}

std::unique_ptr<PowerManagement> powerManagement(const std::optional<std::string>& simulatedMachine) {
    // The same option also picks the helper's socket, so power management and helper belong to the
    // same machine, simulated or real. The result is never null, which the constructor relies on
    // when it dereferences it.
    if (simulatedMachine) return std::make_unique<SimulatedPowerManagement>(SimulatedMachine(*simulatedMachine));
    return std::make_unique<LinuxPowerManagement>();
}

} // namespace

CompositionRoot::Environment CompositionRoot::live(timers::MainExecutor& main, UserFolders folders, Localizer text,
                                                   std::optional<std::string> simulatedMachine,
                                                   timers::EventLoop& helperLoop, ChildRunner& children) {
    // Made before the return statement because it reads the text, which is moved into the
    // environment below.
    auto installer = PrivilegedInstallers::make(UpdatePolicy::isDevelopmentBuild(), main, children, text);
    return Environment{
        .folders = std::move(folders),
        .simulatedMachine = std::move(simulatedMachine),
        .helperLoop = helperLoop,
        .notificationBus = DBusDesktopNotificationBus::session(),
        .installer = std::move(installer),
        .ownExecutable = process::ownExecutable(),
        .clock = [] { return Date{timers::wallSeconds()}; },
        .processID = static_cast<std::int32_t>(::getpid()),
        .text = std::move(text),
        .logSink = nullptr,
    };
}

// The parameter is moved into environment_ first, and the state file and power management are then
// built from the member. Members are initialised in the order the class declares them, so
// environment_ must stay declared ahead of those two.
CompositionRoot::CompositionRoot(timers::MainExecutor& main, Environment environment)
    : main_(main), environment_(std::move(environment)), stateFile_(AppStateFile::location(environment_.folders)),
      power_(powerManagement(environment_.simulatedMachine)) {
    // These refer to the member, since the constructor's parameter has already been moved from.
    const auto& folders = environment_.folders;
    const auto& logSink = environment_.logSink;
    // The notifier and the state reporter first, then the predecessor's data, which must be in
    // place before the stores read it.
    notifier_ = std::make_shared<UserNotificationNotifier>(
        environment_.notificationBus, LumivaleBuildConfig::bundleID(), LumivaleBuildConfig::appName());
    // The path is copied into the lambda, so the reporter doesn't reach back into this object for
    // it.
    auto stateReporter = std::make_shared<FileStateReporter>([file = stateFile_] { return file; }, logSink);
    LegacyMigration::runAtLaunch(folders, logSink);

    auto snapshots = std::make_shared<LiveSnapshotProvider>(main_, background_, scanned_, *power_);
    // The root keeps the client and the gateway is only handed a reference to it, so the client
    // has to exist first.
    client_ = std::make_unique<HelperClient>(helperTimeout, false, LumivaleXPCConstants::machServiceName(),
                                             helperEnvironment(environment_));
    auto gateway = std::make_shared<LiveHelperGateway>(*client_, main_);
    defaults_ = AppDefaults::standard(AppDefaults::folder(folders));
    // The store works on the same defaults object the root keeps, not on a second one opened over
    // the same folder.
    auto settingsStore = std::make_shared<UserDefaultsSettingsStore>(defaults_);
    auto logStore = std::make_shared<FileSessionLogStore>(FileSessionLogStore::location(folders), logSink);
    const auto& executable = environment_.ownExecutable;
    // When the executable's path is unknown (empty), the integrations get no tool path at all,
    // rather than one derived from an empty path.
    auto integrations = std::make_shared<LiveAgentIntegrations>(
        folders.home, executable.empty() ? std::nullopt : CLILink::bundledCLIPath(executable));
    auto activity = std::make_shared<LiveProcessActivity>(logSink);
    controller_ = AppController::create(main_, snapshots, gateway, settingsStore, logStore, notifier_, integrations,
                                        stateReporter, activity, environment_.clock, environment_.processID,
                                        environment_.text, logSink);

    // No feed checker ships yet: a build with a valid feed still offers no update functions.
    if (UpdatePolicy::configuration(UpdatePolicy::buildInfo(), UpdatePolicy::isDevelopmentBuild()))
        Logger(LumivaleBuildConfig::bundleID(), "commands", logSink)
            .info("Update checks are configured, but this build has no feed checker");
    updater_ = std::make_unique<AppUpdater>(nullptr);

    // Each lambda below copies this shared pointer, so the setup model's work holds the controller
    // itself and doesn't depend on this object's members. Those lambdas are not coroutines: they
    // pass the pointer on to the functions above, whose frames then own it, so a suspended step
    // doesn't rely on a lambda's captures.
    const auto controller = controller_;
    setup_ = std::make_unique<HelperSetupModel>(HelperSetupModel::Dependencies{
        .installer = environment_.installer,
        .refresh = [controller] { return refreshAndRead(controller); },
        .sleep = [&main = main_](double seconds) { return sleepFor(main, seconds); },
        .verifyAttempts = 20,
        .approvalAttempts = 300,
        .willRun = [controller](HelperSetupAction action) { return stopBeforeUninstall(controller, action); },
        .legacyHelperInstalled =
            [] {
                return LegacyMigration::legacyHelperInstalled([](const std::string& path) {
                    std::error_code error;
                    // The overload with an error code returns false instead of throwing, so a path
                    // that can't be examined counts as absent.
                    return std::filesystem::exists(path, error);
                });
            },
        .appVersion = std::string(LumivaleCore::version),
        .logSink = logSink,
        .text = environment_.text,
    });

    // For a configuration folder /home/u/.config the autostart folder is
    // /home/u/.config/autostart, and the entry's name is the bundle ID with .desktop added.
    launchAtLogin_ =
        std::make_unique<LaunchAtLogin>(folders.configHome / "autostart", executable, LumivaleBuildConfig::appName(),
                                        LumivaleBuildConfig::bundleID() + ".desktop");
    cliLink_ = std::make_unique<CLILink>(CLILink{folders.home, CLILink::bundledCLIPath(executable)});
}

// Stopping is explicit because releasing controller_ may not destroy the controller: the setup
// model's callbacks hold shared references too. The body runs before the members are destroyed, so
// the client and power management still exist at that point.
CompositionRoot::~CompositionRoot() {
    // Nothing of the controller runs on past its ports: its loop ends here at the latest.
    controller_->stopLoop();
}

} // namespace lumivale::app
