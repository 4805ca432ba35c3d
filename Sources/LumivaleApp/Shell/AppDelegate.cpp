#include "LumivaleApp/Shell/AppDelegate.h"

#include "LumivaleApp/Views/StatusStyle.h"
#include "LumivaleIntegrations/AppStateFile.h"
#include "LumivaleXPC/LumivaleBuildConfig.h"

#include <QCoreApplication>
#include <QSystemTrayIcon>

#include <signal.h>

namespace lumivale::app {

AppDelegate::AppDelegate(Options options)
    : options_(std::move(options)), logger_(LumivaleBuildConfig::bundleID(), "commands"),
      content_(new PlaceholderMenuContent({"Keep awake", "Stop", "Quit"})) {
    tray_ = std::make_unique<TrayShell>(content_, options_.useTray, QStringLiteral("Quit"));
    quit_ = std::make_unique<QuitCoordinator>(
        executor_, QuitCoordinator::Actions{
                       .state = [] { return QuitCoordinator::State{}; },
                       .sessionEnding = [this] { return logind_ && logind_->sessionEnding(); },
                       .stopLoop = [] {},
                       .prepareForQuit = [](bool, std::function<void()> done) { done(); },
                       .teardown = [this] { teardown(); },
                       .terminate = [] { QCoreApplication::quit(); },
                   });
    logind_ = std::make_unique<LogindSessionWatch>([this] { quit_->systemWillPowerOff(); });
    signals_ = std::make_unique<SignalRelay>(std::vector<int>{SIGTERM, SIGINT, SIGHUP},
                                             [this](int) { quit_->requestQuit(QuitCause::signal); });
    connect(content_, &PlaceholderMenuContent::quitRequested, this, [this] { quit_->requestQuit(QuitCause::user); });
    connect(tray_.get(), &TrayShell::quitRequested, this, [this] { quit_->requestQuit(QuitCause::user); });
    // The desktop session manager's end of the session arrives as the application quitting.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        if (!quit_->quitting()) quit_->requestQuit(QuitCause::sessionEnd);
    });
}

AppDelegate::~AppDelegate() {
    if (listener_) listener_->invalidate();
    if (options_.channel)
        for (const auto token : ownObservers_) options_.channel->removeObserver(token);
}

void AppDelegate::applicationDidFinishLaunching() {
    if (auto* center = options_.channel.get()) {
        listener_ = std::make_unique<AppChannelListener>(
            *center, executor_, [](const AgentEvent&) {}, [] {},
            [this](const std::string& url) { handleCommandURL(url); });
        ownObservers_.push_back(center->addObserver(openURLNotificationName(), [this](const notifications::Notification& n) {
            if (auto forwarded = decodeForwardedURL(n)) handleURL(*forwarded);
        }));
        ownObservers_.push_back(center->addObserver(activateNotificationName(),
                                                    [this](const notifications::Notification&) { tray_->showPopover(); }));
        channelWatcher_ = std::make_unique<ChannelWatcher>(*center, this);
    }
    refreshTray();
    if (!tray_->hasTray()) tray_->showPopover();
    if (options_.arguments.url) handleURL({*options_.arguments.url, {}});
}

void AppDelegate::handleURL(const ForwardedURL& forwarded) {
    logger_.notice("URL {} from a forwarder with {} ancestors", forwarded.url, forwarded.parents.size());
}

void AppDelegate::handleCommandURL(const std::string& url) { logger_.notice("CLI command {}", url); }

void AppDelegate::refreshTray() {
    const auto style = StatusStyle::of(StatusKind::idle);
    tray_->present(TrayPresentation::make(style, StatusKind::idle, "Idle", std::nullopt, true));
    content_->setState("Idle", QString(), false);
}

void AppDelegate::teardown() {
    if (listener_) listener_->invalidate();
    AppStateFile::remove(LumivaleBuildConfig::supportDirectory() / "state.json");
}

} // namespace lumivale::app
