#include "LumivaleApp/Shell/AppDelegate.h"

#include "LumivaleApp/Settings/GeneralSettingsModel.h"
#include "LumivaleApp/Shell/AppViews.h"
#include "LumivaleApp/Shell/StatusModel.h"
#include "LumivaleApp/URLIntake/ForwardedAncestry.h"
#include "LumivaleAppKit/HelperInstallation/HelperInstallState.h"
#include "LumivaleController/Async/Detach.h"
#include "LumivaleController/L10n/Localizer.h"
#include "LumivaleCore/Version.h"
#include "LumivaleDesktop/DesktopAdapters.h"
#include "LumivaleDesktop/ScreenFeed.h"
#include "LumivaleIntegrations/AppDefaults.h"
#include "LumivaleIntegrations/AppStateFile.h"
#include "LumivaleXPC/LumivaleBuildConfig.h"
#include "Platform/ProcessInspection/OwnExecutable.h"
#include "Platform/Timers/Clocks.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>

#include <signal.h>
#include <unistd.h>

namespace lumivale::app {

namespace {

Date now() { return Date{timers::wallSeconds()}; }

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

std::vector<std::unique_ptr<SystemEventFeed>>
systemEventFeeds(const LaunchArguments& arguments, const LaunchEnvironment& environment, timers::EventLoop& loop) {
    if (!arguments.simulatedMachine) return DesktopAdapters::systemEventFeeds(loop, environment.sessionID);
    // The simulated laptop's readings change with no event of this system; its only consumer of
    // events is its helper, so the application reads its changes at the next tick.
    std::vector<std::unique_ptr<SystemEventFeed>> feeds;
    feeds.push_back(std::make_unique<ScreenFeed>());
    return feeds;
}

// The locale that picks the localized names of desktop entries: the messages locale when the
// application's texts are in its language, else the texts' language, so that a name reads in the
// language of the sentence around it.
std::string namesLocale(const LanguagePreferences& preferences) {
    const auto language = Localizer::languageCode(preferences.preferredLanguages);
    return localeLanguage(preferences.messagesLocale) == language ? preferences.messagesLocale : language;
}

bool isOnboardingReachability(const HelperReachability& helper) {
    return std::holds_alternative<HelperReachability::Missing>(helper.value) ||
           std::holds_alternative<HelperReachability::Incompatible>(helper.value);
}

} // namespace

AppDelegate::AppDelegate(Options options)
    : options_(std::move(options)), logger_(LumivaleBuildConfig::bundleID(), "commands"),
      root_(std::make_unique<CompositionRoot>(executor_, CompositionRoot::live(executor_, options_.environment.folders,
                                                                               Localizer(options_.environment.language),
                                                                               options_.arguments.simulatedMachine,
                                                                               helperLoop_, children_))),
      applications_(XDGDesktopApplications::roots(options_.environment.folders, options_.environment.currentDesktop,
                                                  options_.environment.searchPath,
                                                  namesLocale(options_.environment.language))),
      ownApplication_{LumivaleBuildConfig::bundleID(), process::ownExecutable()} {
    intents_.setController(root_->sharedController());

    windows_ = std::make_unique<WindowManager>(WindowManager::Contents{
        .settings = [this](SettingsRouter& router) { return AppViews::settings(*models_, router); },
        .onboarding = [this](std::function<void()> done) { return AppViews::onboarding(*models_, std::move(done)); },
        .history = [this] { return AppViews::history(*models_); },
        .menuPreview = [this] { return AppViews::menuContent(*models_); },
        .text = [this](const char* key) { return QString::fromStdString(root_->text().tr(key)); },
    });

    models_ = std::make_unique<AppModels>(AppModels{
        .controller = root_->controller(),
        .text = root_->text(),
        .folders = root_->folders(),
        .shell = CLILink::userShell(options_.environment.shell),
        .setup = root_->setup(),
        .updater = root_->updater(),
        .launchAtLogin = root_->launchAtLogin(),
        .cliLink = root_->cliLink(),
        .windows = *windows_,
        .main = executor_,
        .children = children_,
        .hotKeyState = [this] { return hotKey_ ? hotKey_->state() : GlobalHotKey::State::unregistered; },
        .requestQuit = [this] { quit_->requestQuit(QuitCause::user); },
        .trayChanged =
            [this] {
                trayShowsTime_ = GeneralSettingsModel::showsMenuBarTime(root_->defaults().get());
                if (tray_) refreshTray();
            },
        .defaults = root_->defaults(),
    });

    appearance_ = std::make_unique<ApplicationAppearance>(QDBusConnection::sessionBus(), options_.useTray);
    tray_ = std::make_unique<TrayShell>([this] { return AppViews::menuContent(*models_); }, *appearance_,
                                        options_.useTray, root_->text());
    quit_ = std::make_unique<QuitCoordinator>(
        executor_, QuitCoordinator::Actions{
                       .state =
                           [this] {
                               return QuitCoordinator::State{controller().isActive(), controller().isHoldingLease()};
                           },
                       .sessionEnding = [this] { return logind_ && logind_->sessionEnding(); },
                       .settle =
                           [this](std::function<void()> done) {
                               launchCancel_.cancel();
                               async::detach(settleThen(root_->sharedController(), std::move(done)), logger_);
                           },
                       .prepareForQuit =
                           [this](bool forceSleep, std::function<void()> done) {
                               launchCancel_.cancel();
                               async::detach(releaseThen(root_->sharedController(), forceSleep, std::move(done)),
                                             logger_);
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
                    executor_.post([controller = root_->sharedController(), command, startedBy] {
                        controller->perform(command, startedBy, AppController::CommandSource::url);
                    });
                },
            .ask =
                [this](const URLCommandIntake::Question& question) {
                    dialog_->ask(question, [this](bool allowed) { intake_->answer(allowed); });
                },
            .dismiss = [this] { dialog_->dismiss(); },
            .ownBundleID = LumivaleBuildConfig::bundleID(),
        },
        root_->text(), logger_);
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
    // The observers redraw the tray and open windows: they end before those go below.
    trayObservation_.reset();
    ownObservations_.clear();
    controller().stopLoop();
    // The widgets refer to the models: they go before the models do.
    tray_.reset();
    windows_.reset();
}

void AppDelegate::applicationDidFinishLaunching() {
    root_->notifier().requestAuthorization();
    controller().refreshIntegrations();
    if (auto* center = options_.channel.get()) {
        const auto controller = root_->sharedController();
        listener_ = std::make_unique<AppChannelListener>(
            *center, executor_,
            [this, controller](const AgentEvent& event) {
                executor_.post(
                    [controller, event, logger = logger_] { async::detach(controller->ingest(event), logger); });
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
    controller().startLoop();

    const auto controller = root_->sharedController();
    hotKey_ = std::make_unique<GlobalHotKey>(DesktopAdapters::hotKeyBackend(), [this, controller] {
        executor_.post([controller] {
            controller->perform(LumivaleCommand::toggle(), std::nullopt, AppController::CommandSource::hotKey);
        });
    });
    observer_ = std::make_unique<SystemEventObserver>(
        executor_, systemEventFeeds(options_.arguments, options_.environment, helperLoop_), [this, controller] {
            executor_.post([controller, logger = logger_] { async::detach(controller->tickForSystemEvent(), logger); });
        });

    shortcuts_ = std::make_unique<ShortcutsService>(intents_, root_->text(),
                                                    QString::fromStdString(LumivaleBuildConfig::bundleID()));
    if (!shortcuts_->publish(QDBusConnection::sessionBus()))
        logger_.error("Desktop actions are not on the session bus: {}",
                      QDBusConnection::sessionBus().lastError().message().toStdString());

    trayObservation_ = controller->observe([this](AppController::Field) { refreshTray(); });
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
            auto update = guard.get()->root_->setup().updateSilentlyIfNeeded(state);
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
                if (const auto& defaults = self->root_->defaults())
                    if (const auto stored = defaults->object("LumivaleSettingsTab"); stored && stored->is_string())
                        tab = settingsTabNamed(stored->get<std::string>());
                self->windows_->showSettings(tab.value_or(SettingsTab::general));
            }
            if (arguments.has(showHistoryOption)) self->windows_->showHistory();
        }
    };
    launchTask_.emplace(Launch::run(Guard{this, launchCancel_.token()}, root_->sharedController()));
}

void AppDelegate::handleURL(const ForwardedURL& forwarded) { intake_->receive(forwarded); }

void AppDelegate::handleCommandURL(const std::string& url) {
    const auto command = LumivaleCommand::fromURL(url);
    if (!command) return;
    if (const auto line = commandLines_.pass(timers::continuousSeconds()))
        logger_.notice("CLI command {}{}", url, line->note());
    std::optional<std::string> startedBy;
    if (command->canStart()) startedBy = "lumivale CLI";
    // Commands of the tool run in the order they came, each when the one before has finished; a
    // process sending commands in a loop is folded into runs the helper can bear.
    controller().perform(*command, startedBy, AppController::CommandSource::commandLine);
}

void AppDelegate::refreshTray() {
    if (!trayShowsTime_) trayShowsTime_ = GeneralSettingsModel::showsMenuBarTime(root_->defaults().get());
    tray_->present(StatusModel::of(controller(), now(), root_->text()).tray(*trayShowsTime_));
}

void AppDelegate::teardown() {
    shortcuts_.reset();
    if (hotKey_) hotKey_->unregister();
    if (observer_) observer_->invalidate();
    if (listener_) listener_->invalidate();
    AppStateFile::remove(root_->stateFile());
}

} // namespace lumivale::app
