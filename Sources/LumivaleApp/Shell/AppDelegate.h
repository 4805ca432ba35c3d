// The application's shell on Qt's event loop: over what the composition root builds, it makes the
// desktop's appearance (in both forms), the tray, the windows and the views' models, and starts and
// stops what the application runs: the controller's loop, the session channel, the hot key, the
// system events, URL intake, the desktop actions and the quit rules. Main thread; it owns all of it
// for the life of the process.
#pragma once

#include "LumivaleApp/Quit/LogindSessionWatch.h"
#include "LumivaleApp/Quit/QuitCoordinator.h"
#include "LumivaleApp/Shell/AppModels.h"
#include "LumivaleApp/Shell/ApplicationAppearance.h"
#include "LumivaleApp/Shell/ChannelWatcher.h"
#include "LumivaleApp/Shell/CompositionRoot.h"
#include "LumivaleApp/Shell/LaunchArguments.h"
#include "LumivaleApp/Shell/LaunchEnvironment.h"
#include "LumivaleApp/Shell/QtEventLoop.h"
#include "LumivaleApp/Shell/QtMainExecutor.h"
#include "LumivaleApp/Shell/SignalRelay.h"
#include "LumivaleApp/Shortcuts/IntentBridge.h"
#include "LumivaleApp/Shortcuts/ShortcutsService.h"
#include "LumivaleApp/Tray/TrayShell.h"
#include "LumivaleApp/URLIntake/ForwardedURL.h"
#include "LumivaleApp/URLIntake/URLCommandIntake.h"
#include "LumivaleApp/URLIntake/URLConfirmationDialog.h"
#include "LumivaleApp/URLIntake/XDGDesktopApplications.h"
#include "LumivaleAppKit/HotKey/GlobalHotKey.h"
#include "LumivaleAppKit/SystemEvents/SystemEventObserver.h"
#include "LumivaleController/Async/Cancellation.h"
#include "LumivaleController/Async/Task.h"
#include "LumivaleController/Commands/URLConfirmationGate.h"
#include "LumivaleCore/LineThrottle.h"
#include "LumivaleIntegrations/AppChannelListener.h"
#include "Platform/DistributedNotifications/DatagramNotificationCenter.h"
#include "Platform/Observation/Observation.h"
#include "Platform/ProcessInspection/ProcFSInspector.h"
#include "Platform/SystemLog/Logger.h"

#include <QObject>

#include <memory>
#include <optional>
#include <vector>

namespace lumivale::app {

class AppDelegate final : public QObject {
    Q_OBJECT

public:
    struct Options {
        LaunchArguments arguments;
        // The URL the application was started with, with the ancestry recorded at its start.
        std::optional<ForwardedURL> url;
        // The session channel's receiver; absent when this session has no runtime folder.
        std::unique_ptr<notifications::DatagramNotificationCenter> channel;
        bool useTray = true;
        // Read from the environment once, in main.
        LaunchEnvironment environment;
    };

    // Builds the whole object graph (the composition root, then the shell's part); starts nothing
    // and contacts no helper.
    explicit AppDelegate(Options options);
    ~AppDelegate() override;

    // Launch wiring: the channel listener, the controller's loop, the hot key, the system events,
    // the tray, the launch task and the URL the application was started with.
    void applicationDidFinishLaunching();

    AppModels& models() { return *models_; }
    CompositionRoot& root() { return *root_; }
    AppController& controller() { return root_->controller(); }
    QtMainExecutor& executor() { return executor_; }
    QuitCoordinator& quit() { return *quit_; }
    TrayShell& tray() { return *tray_; }
    URLCommandIntake& urlIntake() { return *intake_; }

private:
    void handleURL(const ForwardedURL& forwarded);
    void handleCommandURL(const std::string& url);
    void runLaunchTask();
    void refreshTray();
    void teardown();

    // The tray-time preference, read once and again when the General tab changes it (the tray
    // redraws on every controller change, every few seconds).
    std::optional<bool> trayShowsTime_;
    Options options_;
    Logger logger_;
    // The tool's commands are logged at most this often: a process may send them in a loop.
    LineThrottle commandLines_{20, 10};
    QtMainExecutor executor_;
    // The helper connection lives on the main loop: no client thread to hand requests and replies to.
    QtEventLoop helperLoop_{executor_};
    // The programs the application runs, watched on the main loop; the installer and the settings
    // use it, so it goes after them, and ends what still runs.
    ChildRunner children_{helperLoop_};
    std::unique_ptr<CompositionRoot> root_;
    process::ProcFSInspector processes_;
    URLConfirmationGate confirmationGate_;
    XDGDesktopApplications applications_;
    URLSenderResolver::OwnApplication ownApplication_;
    // The desktop actions reach the controller through this weak reference only.
    IntentBridge intents_;
    std::unique_ptr<WindowManager> windows_;
    std::unique_ptr<AppModels> models_;
    // The windows' palette and the icon's variant by the desktop's colours, with or without a tray.
    std::unique_ptr<ApplicationAppearance> appearance_;
    std::unique_ptr<TrayShell> tray_;
    std::unique_ptr<QuitCoordinator> quit_;
    std::unique_ptr<LogindSessionWatch> logind_;
    std::unique_ptr<SignalRelay> signals_;
    std::unique_ptr<GlobalHotKey> hotKey_;
    std::unique_ptr<SystemEventObserver> observer_;
    // The dialog goes before the intake: closing it at teardown still answers the intake.
    std::unique_ptr<URLCommandIntake> intake_;
    std::unique_ptr<URLConfirmationDialog> dialog_;
    std::unique_ptr<ChannelWatcher> channelWatcher_;
    std::unique_ptr<AppChannelListener> listener_;
    std::unique_ptr<ShortcutsService> shortcuts_;
    // The launch task, cancelled when the quit begins or the delegate goes.
    async::CancellationSource launchCancel_;
    std::optional<async::Task<>> launchTask_;
    std::vector<Observation> ownObservations_;
    Observation trayObservation_;
};

} // namespace lumivale::app
