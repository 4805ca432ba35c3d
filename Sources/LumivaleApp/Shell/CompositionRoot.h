// The application's composition root: it builds, once and in a fixed order, the services behind the
// controller's ports, the controller, the helper setup model and the services the views use, from
// what the launch decided (the user's folders, a simulated laptop, the main executor, the loop of
// the helper connection), and owns them for the life of the application. It starts nothing and
// contacts no helper: the shell starts what it needs. Tests build it against temporary folders,
// a simulated laptop and doubles.
#pragma once

#include "LumivaleApp/Update/AppUpdater.h"
#include "LumivaleAppKit/DesktopNotifications/DesktopNotificationBus.h"
#include "LumivaleAppKit/DesktopNotifications/UserNotificationNotifier.h"
#include "LumivaleAppKit/HelperInstallation/CLILink.h"
#include "LumivaleAppKit/HelperInstallation/HelperSetupModel.h"
#include "LumivaleAppKit/HelperInstallation/PrivilegedInstaller.h"
#include "LumivaleAppKit/LaunchAtLogin/LaunchAtLogin.h"
#include "LumivaleController/AppController.h"
#include "LumivaleController/L10n/Localizer.h"
#include "LumivaleXPC/HelperClient.h"
#include "Platform/FileSystem/UserFolders.h"
#include "Platform/PowerManagement/PowerManagement.h"
#include "Platform/ProcessInspection/ScanningProcFSInspector.h"
#include "Platform/SystemLog/LogSink.h"
#include "Platform/Timers/EventLoop.h"
#include "Platform/Timers/TimerService.h"
#include "Platform/Timers/WorkerThread.h"
#include "Platform/UserDefaults/UserDefaults.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace lumivale::app {

class CompositionRoot {
public:
    // What differs between the running application and a test.
    struct Environment {
        UserFolders folders;
        // A simulated laptop's folder: its sensors, and the socket of the demonstration helper that
        // serves it (running as this user). Absent: this machine and its installed helper.
        std::optional<std::string> simulatedMachine;
        // The loop the helper connection lives on, whose thread is the main executor's; null: the
        // connection runs on a thread of its own.
        std::optional<std::reference_wrapper<timers::EventLoop>> helperLoop;
        // The desktop's notification service; null: notifications are unavailable.
        std::shared_ptr<DesktopNotificationBus> notificationBus;
        // Installs, updates and removes the helper.
        std::shared_ptr<PrivilegedInstaller> installer;
        // This program's path, beside which the tool is installed; empty when unknown.
        std::string ownExecutable;
        AppController::Clock clock;
        std::int32_t processID = 0;
        Localizer text;
        // Where the services log; null: the system log.
        std::shared_ptr<LogSink> logSink;
    };

    // This process's: the user's folders and the texts as read at the start, the session bus's
    // notifications, the installer of its build (running its children through `children`, which
    // outlives the installer) and the wall clock.
    static Environment live(timers::MainExecutor& main, UserFolders folders, Localizer text,
                            std::optional<std::string> simulatedMachine, timers::EventLoop& helperLoop,
                            ChildRunner& children);

    // Copies the predecessor's data first, then builds everything over it. `main` outlives this.
    CompositionRoot(timers::MainExecutor& main, Environment environment);
    ~CompositionRoot();
    CompositionRoot(const CompositionRoot&) = delete;
    CompositionRoot& operator=(const CompositionRoot&) = delete;

    timers::MainExecutor& main() { return main_; }
    const UserFolders& folders() const { return environment_.folders; }
    const Localizer& text() const { return environment_.text; }
    AppController& controller() { return *controller_; }
    const std::shared_ptr<AppController>& sharedController() const { return controller_; }
    HelperSetupModel& setup() { return *setup_; }
    UserNotificationNotifier& notifier() { return *notifier_; }
    AppUpdater& updater() { return *updater_; }
    const LaunchAtLogin& launchAtLogin() const { return *launchAtLogin_; }
    const CLILink& cliLink() const { return *cliLink_; }
    // The standard user defaults ("menuBarShowsTime", "LumivaleSettingsTab", ...); null without a
    // configuration folder.
    const std::shared_ptr<defaults::UserDefaults>& defaults() const { return defaults_; }
    // The state file for the command-line tool; the shell removes it at the quit.
    const std::filesystem::path& stateFile() const { return stateFile_; }

private:
    timers::MainExecutor& main_;
    Environment environment_;
    std::filesystem::path stateFile_;
    std::shared_ptr<UserNotificationNotifier> notifier_;
    std::unique_ptr<PowerManagement> power_;
    // The watched-process scan's own reader, which keeps what it may between scans.
    process::ScanningProcFSInspector scanned_;
    // Declared after what its readings use, so it is joined before they go.
    timers::WorkerThread background_{"lumivale-scan"};
    std::unique_ptr<HelperClient> client_;
    std::shared_ptr<defaults::UserDefaults> defaults_;
    std::shared_ptr<AppController> controller_;
    std::unique_ptr<AppUpdater> updater_;
    std::unique_ptr<HelperSetupModel> setup_;
    std::unique_ptr<LaunchAtLogin> launchAtLogin_;
    std::unique_ptr<CLILink> cliLink_;
};

} // namespace lumivale::app
