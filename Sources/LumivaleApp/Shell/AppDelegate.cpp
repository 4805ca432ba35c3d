#include "LumivaleApp/Shell/AppDelegate.h"

#include "LumivaleApp/Settings/GeneralSettingsModel.h"
#include "LumivaleApp/Shell/AppViews.h"
#include "LumivaleApp/Shell/StatusPresentation.h"
#include "LumivaleApp/URLIntake/ForwardedAncestry.h"
#include "LumivaleAppKit/Activity/LiveProcessActivity.h"
#include "LumivaleAppKit/Helper/LiveHelperGateway.h"
#include "LumivaleAppKit/HelperInstallation/HelperInstallState.h"
#include "LumivaleAppKit/HelperInstallation/PrivilegedInstallers.h"
#include "LumivaleAppKit/Integrations/LiveAgentIntegrations.h"
#include "LumivaleAppKit/Migration/LegacyMigration.h"
#include "LumivaleAppKit/Snapshots/LiveSnapshotProvider.h"
#include "LumivaleAppKit/Stores/FileSessionLogStore.h"
#include "LumivaleAppKit/Stores/UserDefaultsSettingsStore.h"
#include "LumivaleAppKit/Updates/UpdatePolicy.h"
#include "LumivaleController/Async/Sleep.h"
#include "LumivaleController/L10n/L10n.h"
#include "LumivaleCore/Version.h"
#include "LumivaleDesktop/DBusNotificationBus.h"
#include "LumivaleDesktop/DesktopAdapters.h"
#include "LumivaleDesktop/ScreenFeed.h"
#include "LumivaleIntegrations/AppDefaults.h"
#include "LumivaleIntegrations/AppStateFile.h"
#include "LumivaleXPC/LumivaleBuildConfig.h"
#include "LumivaleXPC/LumivaleXPCConstants.h"
#include "Platform/CodeSigning/TrustedOwnerVerifier.h"
#include "Platform/FileSystem/UserHome.h"
#include "Platform/PowerManagement/LinuxPowerManagement.h"
#include "Platform/PowerManagement/SimulatedPowerManagement.h"
#include "Platform/ProcessInspection/OwnExecutable.h"
#include "Platform/Timers/Clocks.h"

#include <QCoreApplication>
#include <QDBusError>

#include <signal.h>
#include <unistd.h>

namespace lumivale::app {

namespace {

// Each helper call of the application gives up after this many seconds.
constexpr double helperTimeout = 5.0;

Date now() { return Date{timers::wallSeconds()}; }

async::Task<HelperReachability> refreshAndRead(std::shared_ptr<AppController> controller) {
    co_await controller->refreshHelper();
    co_return HelperReachability(controller->helper());
}

async::Task<void> sleepFor(timers::MainExecutor& main, double seconds) { co_await async::sleep(main, seconds); }

// Removing the helper ends the session first, so the lease is released while the helper still runs.
async::Task<void> stopBeforeUninstall(std::shared_ptr<AppController> controller, HelperSetupAction action) {
    if (action == HelperSetupAction::uninstall) co_await controller->stop();
}

async::Task<> releaseThen(std::shared_ptr<AppController> controller, bool forceSleepIfLidClosed,
                          std::function<void()> done) {
    try {
        co_await controller->prepareForQuit(forceSleepIfLidClosed);
        co_await controller->settle();
    } catch (...) {
        // The controller handles a failed release itself; the quit goes on either way.
    }
    done();
}

async::Task<> settleThen(std::shared_ptr<AppController> controller, std::function<void()> done) {
    try {
        co_await controller->settle();
    } catch (...) {
    }
    done();
}

HelperClient::Environment helperEnvironment(const LaunchArguments& arguments) {
    HelperClient::Environment environment;
    if (arguments.simulatedMachine) {
        // The demonstration helper of a simulated machine runs as this user, not as root.
        environment.socketPath = std::filesystem::path(*arguments.simulatedMachine) / "helper.sock";
        environment.peerVerifier = std::make_shared<codesign::TrustedOwnerVerifier>(::geteuid());
    }
    return environment;
}

std::unique_ptr<PowerManagement> powerManagement(const LaunchArguments& arguments) {
    if (arguments.simulatedMachine)
        return std::make_unique<SimulatedPowerManagement>(SimulatedMachine(*arguments.simulatedMachine));
    return std::make_unique<LinuxPowerManagement>();
}

std::vector<std::unique_ptr<SystemEventFeed>> systemEventFeeds(const LaunchArguments& arguments) {
    if (!arguments.simulatedMachine) return DesktopAdapters::systemEventFeeds();
    // The simulated laptop's readings change with no event of this system; its only consumer of
    // events is its helper, so the application reads its changes at the next tick.
    std::vector<std::unique_ptr<SystemEventFeed>> feeds;
    feeds.push_back(std::make_unique<ScreenFeed>());
    return feeds;
}

bool isOnboardingReachability(const HelperReachability& helper) {
    return std::holds_alternative<HelperReachability::Missing>(helper.value) ||
           std::holds_alternative<HelperReachability::Incompatible>(helper.value);
}

} // namespace

AppDelegate::AppDelegate(Options options)
    : options_(std::move(options)), logger_(LumivaleBuildConfig::bundleID(), "commands"),
      power_(powerManagement(options_.arguments)),
      applications_(XDGDesktopApplications::liveRoots()), ownApplication_{LumivaleBuildConfig::bundleID(),
                                                                          process::ownExecutable()} {
    // The notifier and the state reporter first, then the predecessor's data, which must be in
    // place before the stores read it.
    notifier_ = std::make_shared<UserNotificationNotifier>(
        DBusNotificationBus::session(), LumivaleBuildConfig::bundleID(), LumivaleBuildConfig::appName());
    stateReporter_ = std::make_shared<FileStateReporter>();
    LegacyMigration::runAtLaunch();

    auto snapshots = std::make_shared<LiveSnapshotProvider>(executor_, background_, scanned_, *power_);
    auto helper = helperEnvironment(options_.arguments);
    // The loop and the executor outlive the client, which keeps its time-outs on the executor.
    helper.loop = std::shared_ptr<xpc::EventLoop>(std::shared_ptr<void>{}, &helperLoop_);
    helper.timers = std::shared_ptr<timers::TimerService>(std::shared_ptr<void>{}, &executor_);
    client_ = std::make_unique<HelperClient>(helperTimeout, false, LumivaleXPCConstants::machServiceName(),
                                             std::move(helper));
    auto gateway = std::make_shared<LiveHelperGateway>(*client_, executor_);
    defaults_ = AppDefaults::standard();
    auto settingsStore = std::make_shared<UserDefaultsSettingsStore>(defaults_);
    auto logStore = std::make_shared<FileSessionLogStore>();
    auto integrations = std::make_shared<LiveAgentIntegrations>(LiveAgentIntegrations::live());
    auto activity = std::make_shared<LiveProcessActivity>();
    controller_ = AppController::create(executor_, snapshots, gateway, settingsStore, logStore, notifier_, integrations,
                                        stateReporter_, activity, now, static_cast<std::int32_t>(::getpid()),
                                        Localizer::current());
    intents_.setController(controller_);

    // No feed checker ships yet: a build with a valid feed still offers no update functions.
    if (UpdatePolicy::configuration(UpdatePolicy::buildInfo(), UpdatePolicy::isDevelopmentBuild()))
        logger_.info("Update checks are configured, but this build has no feed checker");
    updater_ = std::make_unique<AppUpdater>(nullptr);

    const auto controller = controller_;
    setup_ = std::make_unique<HelperSetupModel>(HelperSetupModel::Dependencies{
        .installer = PrivilegedInstallers::make(UpdatePolicy::isDevelopmentBuild(), executor_),
        .refresh = [controller] { return refreshAndRead(controller); },
        .sleep = [this](double seconds) { return sleepFor(executor_, seconds); },
        .verifyAttempts = 20,
        .approvalAttempts = 300,
        .willRun = [controller](HelperSetupAction action) { return stopBeforeUninstall(controller, action); },
        .legacyHelperInstalled =
            [] {
                return LegacyMigration::legacyHelperInstalled([](const std::string& path) {
                    std::error_code error;
                    return std::filesystem::exists(path, error);
                });
            },
        .appVersion = std::string(LumivaleCore::version),
        .logSink = nullptr,
    });

    launchAtLogin_ = std::make_unique<LaunchAtLogin>(LaunchAtLogin::live());
    cliLink_ = std::make_unique<CLILink>(CLILink{currentUserHome(), CLILink::bundledCLIPath(process::ownExecutable())});

    windows_ = std::make_unique<WindowManager>(WindowManager::Contents{
        .settings = [this](SettingsRouter& router) { return AppViews::settings(*models_, router); },
        .onboarding = [this](std::function<void()> done) { return AppViews::onboarding(*models_, std::move(done)); },
        .history = [this] { return AppViews::history(*models_); },
        .menuPreview = [this] { return AppViews::menuContent(*models_); },
        .text = [](const char* key) { return QString::fromStdString(L10n::tr(key)); },
    });

    models_ = std::make_unique<AppModels>(AppModels{
        .controller = *controller_,
        .setup = *setup_,
        .updater = *updater_,
        .launchAtLogin = *launchAtLogin_,
        .cliLink = *cliLink_,
        .windows = *windows_,
        .main = executor_,
        .hotKeyState = [this] { return hotKey_ ? hotKey_->state() : GlobalHotKey::State::unregistered; },
        .requestQuit = [this] { quit_->requestQuit(QuitCause::user); },
        .trayChanged =
            [this] {
                trayShowsTime_ = GeneralSettingsModel::showsMenuBarTime(defaults_.get());
                if (tray_) refreshTray();
            },
        .defaults = defaults_,
    });

    tray_ = std::make_unique<TrayShell>([this] { return AppViews::menuContent(*models_); }, options_.useTray,
                                        QString::fromStdString(L10n::tr("menu.quit")));
    quit_ = std::make_unique<QuitCoordinator>(
        executor_, QuitCoordinator::Actions{
                       .state =
                           [this] {
                               return QuitCoordinator::State{controller_->isActive(), controller_->isHoldingLease()};
                           },
                       .sessionEnding = [this] { return logind_ && logind_->sessionEnding(); },
                       .settle =
                           [this](std::function<void()> done) {
                               launchCancel_.cancel();
                               (void)settleThen(controller_, std::move(done));
                           },
                       .prepareForQuit =
                           [this](bool forceSleep, std::function<void()> done) {
                               launchCancel_.cancel();
                               (void)releaseThen(controller_, forceSleep, std::move(done));
                           },
                       .teardown = [this] { teardown(); },
                       .terminate = [] { QCoreApplication::quit(); },
                   });
    dialog_ = std::make_unique<URLConfirmationDialog>();
    intake_ = std::make_unique<URLCommandIntake>(
        confirmationGate_,
        URLCommandIntake::Hooks{
            .locate =
                [this](const ForwardedURL& forwarded) {
                    const ForwardedAncestry ancestry(forwarded, forwarded.senderPID, processes_);
                    if (!ancestry.forwarder()) return URLSenderResolver::Located{};
                    return URLSenderResolver::locate(*ancestry.forwarder(), ancestry, applications_, ownApplication_);
                },
            .perform =
                [this](LumivaleCommand command, std::optional<std::string> startedBy) {
                    executor_.post([controller = controller_, command, startedBy] {
                        (void)controller->perform(command, startedBy, AppController::CommandSource::url);
                    });
                },
            .ask =
                [this](const URLCommandIntake::Question& question) {
                    dialog_->ask(question, [this](bool allowed) { intake_->answer(allowed); });
                },
            .dismiss = [this] { dialog_->dismiss(); },
            .ownBundleID = LumivaleBuildConfig::bundleID(),
        },
        logger_);
    logind_ = std::make_unique<LogindSessionWatch>([this] { quit_->systemWillPowerOff(); });
    signals_ = std::make_unique<SignalRelay>(std::vector<int>{SIGTERM, SIGINT, SIGHUP},
                                             [this](int) { quit_->requestQuit(QuitCause::signal); });
    connect(tray_.get(), &TrayShell::quitRequested, this, [this] { quit_->requestQuit(QuitCause::user); });
    // The desktop session manager's end of the session arrives as the application quitting.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        if (!quit_->quitting()) quit_->requestQuit(QuitCause::sessionEnd);
    });
}

AppDelegate::~AppDelegate() {
    launchCancel_.cancel();
    teardown();
    trayObservation_.reset();
    ownObservations_.clear();
    controller_->stopLoop();
    // The widgets refer to the models: they go before the models do.
    tray_.reset();
    windows_.reset();
}

void AppDelegate::applicationDidFinishLaunching() {
    notifier_->requestAuthorization();
    controller_->refreshIntegrations();
    if (auto* center = options_.channel.get()) {
        const auto controller = controller_;
        listener_ = std::make_unique<AppChannelListener>(
            *center, executor_,
            [this, controller](const AgentEvent& event) {
                executor_.post([controller, event] { (void)controller->ingest(event); });
            },
            [controller] { controller->refreshIntegrations(); },
            [this](const std::string& url) { handleCommandURL(url); });
        ownObservations_.push_back(
            center->addObserver(openURLNotificationName(), [this](const notifications::Notification& n) {
                if (auto forwarded = decodeForwardedURL(n)) handleURL(*forwarded);
            }));
        ownObservations_.push_back(center->addObserver(
            activateNotificationName(), [this](const notifications::Notification&) { tray_->showPopover(); }));
        channelWatcher_ = std::make_unique<ChannelWatcher>(*center, this);
    }
    controller_->startLoop();

    const auto controller = controller_;
    hotKey_ = std::make_unique<GlobalHotKey>(DesktopAdapters::hotKeyBackend(), [this, controller] {
        executor_.post([controller] {
            (void)controller->perform(LumivaleCommand::toggle(), std::nullopt, AppController::CommandSource::hotKey);
        });
    });
    observer_ =
        std::make_unique<SystemEventObserver>(executor_, systemEventFeeds(options_.arguments), [this, controller] {
            executor_.post([controller] { (void)controller->tickForSystemEvent(); });
        });

    shortcuts_ = std::make_unique<ShortcutsService>(intents_, QString::fromStdString(LumivaleBuildConfig::bundleID()));
    if (!shortcuts_->publish(QDBusConnection::sessionBus()))
        logger_.error("Desktop actions are not on the session bus: {}",
                      QDBusConnection::sessionBus().lastError().message().toStdString());

    trayObservation_ = controller_->observe([this](AppController::Field) { refreshTray(); });
    refreshTray();
    if (!tray_->hasTray()) tray_->showPopover();
    runLaunchTask();
    // Started with a URL and no instance running: this process is the forwarder of its own URL.
    if (options_.url) {
        auto url = *options_.url;
        url.senderPID = ::getpid();
        handleURL(url);
    }
}

void AppDelegate::runLaunchTask() {
    // The delegate is reached only through the guard, which lets go of it once the quit began or
    // the delegate went: the task may still be waiting for the helper then.
    struct Guard {
        AppDelegate* delegate;
        async::CancellationToken token;
        AppDelegate* get() const { return token.isCancelled() ? nullptr : delegate; }
    };
    struct Launch {
        static async::Task<> run(Guard guard, std::shared_ptr<AppController> controller) {
            co_await controller->refreshHelper();
            if (!guard.get()) co_return;
            const HelperInstallState state(controller->helper(), std::string(LumivaleCore::version));
            auto update = guard.get()->setup_->updateSilentlyIfNeeded(state);
            const bool updated = co_await update;
            if (!guard.get()) co_return;
            if (updated) co_await controller->refreshHelper();
            auto* self = guard.get();
            if (!self) co_return;
            const auto& arguments = self->options_.arguments;
            if (isOnboardingReachability(controller->helper()) || arguments.has(showOnboardingOption))
                self->windows_->showOnboarding();
            if (arguments.has(previewMenuOption)) self->windows_->showMenuPreview();
            if (arguments.has(showSettingsOption)) {
                std::optional<SettingsTab> tab;
                if (const auto& defaults = self->defaults_)
                    if (const auto stored = defaults->object("LumivaleSettingsTab"); stored && stored->is_string())
                        tab = settingsTabNamed(stored->get<std::string>());
                self->windows_->showSettings(tab.value_or(SettingsTab::general));
            }
            if (arguments.has(showHistoryOption)) self->windows_->showHistory();
        }
    };
    launchTask_.emplace(Launch::run(Guard{this, launchCancel_.token()}, controller_));
}

void AppDelegate::handleURL(const ForwardedURL& forwarded) { intake_->receive(forwarded); }

void AppDelegate::handleCommandURL(const std::string& url) {
    const auto command = LumivaleCommand::fromURL(url);
    if (!command) return;
    if (const auto line = commandLines_.pass(timers::continuousSeconds()))
        logger_.notice("CLI command {}{}", url, line->note());
    std::optional<std::string> startedBy;
    if (command->canStart()) startedBy = "lumivale CLI";
    // The newest command of the tool wins over one that still waits: a process sending commands in
    // a loop costs one waiting operation, and the user's own next command runs right after the
    // one under way.
    (void)controller_->perform(*command, startedBy, AppController::CommandSource::commandLine);
}

void AppDelegate::refreshTray() {
    if (!trayShowsTime_) trayShowsTime_ = GeneralSettingsModel::showsMenuBarTime(defaults_.get());
    tray_->present(StatusPresentation::of(*controller_, now()).tray(*trayShowsTime_));
}

void AppDelegate::teardown() {
    shortcuts_.reset();
    if (hotKey_) hotKey_->unregister();
    if (observer_) observer_->invalidate();
    if (listener_) listener_->invalidate();
    AppStateFile::remove(LumivaleBuildConfig::supportDirectory() / "state.json");
}

} // namespace lumivale::app
