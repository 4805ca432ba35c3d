// The application's composition root: it builds every part once, in order, wires the session
// channel, the tray, URL intake and the quit rules together on the main thread, and owns them for
// the life of the process.
#pragma once

#include "LumivaleApp/Quit/LogindSessionWatch.h"
#include "LumivaleApp/Quit/QuitCoordinator.h"
#include "LumivaleApp/Shell/ChannelWatcher.h"
#include "LumivaleApp/Shell/LaunchArguments.h"
#include "LumivaleApp/Shell/QtMainExecutor.h"
#include "LumivaleApp/Shell/SignalRelay.h"
#include "LumivaleApp/Tray/PlaceholderMenuContent.h"
#include "LumivaleApp/Tray/TrayShell.h"
#include "LumivaleApp/URLIntake/ForwardedURL.h"
#include "LumivaleIntegrations/AppChannelListener.h"
#include "Platform/DistributedNotifications/DatagramNotificationCenter.h"
#include "Platform/SystemLog/Logger.h"

#include <QObject>

#include <memory>
#include <optional>

namespace lumivale::app {

class AppDelegate final : public QObject {
    Q_OBJECT

public:
    struct Options {
        LaunchArguments arguments;
        // The session channel's receiver; absent when this session has no runtime folder.
        std::unique_ptr<notifications::DatagramNotificationCenter> channel;
        bool useTray = true;
    };

    explicit AppDelegate(Options options);
    ~AppDelegate() override;

    // Launch wiring: the channel listener, the loop, the tray, and the URL the application was
    // started with.
    void applicationDidFinishLaunching();

    QtMainExecutor& executor() { return executor_; }
    QuitCoordinator& quit() { return *quit_; }
    TrayShell& tray() { return *tray_; }

private:
    void handleURL(const ForwardedURL& forwarded);
    void handleCommandURL(const std::string& url);
    void refreshTray();
    void teardown();

    Options options_;
    Logger logger_;
    QtMainExecutor executor_;
    PlaceholderMenuContent* content_;
    std::unique_ptr<TrayShell> tray_;
    std::unique_ptr<QuitCoordinator> quit_;
    std::unique_ptr<LogindSessionWatch> logind_;
    std::unique_ptr<SignalRelay> signals_;
    std::unique_ptr<ChannelWatcher> channelWatcher_;
    std::unique_ptr<AppChannelListener> listener_;
    std::vector<notifications::ObserverToken> ownObservers_;
};

} // namespace lumivale::app
