/*
 * Builds the popover and window contents by handing each view the models it needs, with callbacks
 * that lead back to the window manager, the updater and the quit request. The widgets get
 * references, pointers and lambdas into the models, so the models must outlive them. The settings
 * window builds its helper tab through a callback into this same set of functions, and the
 * popover's builder may fill in missing defaults on the models.
 */
#include "LumivaleApp/Shell/AppViews.h"

#include "LumivaleApp/HelperSetup/HelperSettings.h"
#include "LumivaleApp/History/HistoryView.h"
#include "LumivaleApp/Onboarding/OnboardingView.h"
#include "LumivaleApp/Popover/MenuContentView.h"
#include "LumivaleApp/Popover/ReduceMotion.h"
#include "LumivaleApp/Settings/SettingsView.h"
#include "LumivaleController/AppController.h"
#include "Platform/Timers/Clocks.h"
#include "Platform/UserDefaults/InMemoryUserDefaults.h"

namespace lumivale::app::AppViews {

namespace {

// The user's defaults, or, without a preferences folder, defaults that last as long as the process.
std::shared_ptr<defaults::UserDefaults> preferences(AppModels& models) {
    // The fallback is stored in the models and not just returned, so later calls and views built
    // afterwards share one store instead of each starting empty.
    if (!models.defaults) models.defaults = std::make_shared<defaults::InMemoryUserDefaults>();
    return models.defaults;
}

} // namespace

QWidget* menuContent(AppModels& models) {
    WindowManager& windows = models.windows;
    AppUpdater& updater = models.updater;
    // No parent is given here, so the caller must take over the widget. The lambdas capture the
    // window manager and updater by reference, while the configuration folder is copied, so the
    // motion setting can be looked up again on each call.
    return new MenuContentView(
        models.controller, models.setup, models.text,
        MenuContentView::Environment{
            .defaults = preferences(models),
            .navigation = {.showSettings = [&windows](std::optional<SettingsTab> tab) { windows.showSettings(tab); },
                           .showHistory = [&windows] { windows.showHistory(); },
                           .showOnboarding = [&windows] { windows.showOnboarding(); },
                           .checkForUpdates = [&updater] { updater.checkForUpdates(); },
                           .quit = models.requestQuit},
            .hasUpdater = updater.hasChecker(),
            .clock = {},
            .reduceMotion = [configHome = models.folders.configHome] { return systemReducesMotion(configHome); }});
}

QWidget* helperSettings(AppModels& models) {
    WindowManager& windows = models.windows;
    // The defaults go in as a plain pointer that may be null; the models keep the ownership.
    return new HelperSettings(models.controller, models.setup, models.text,
                              HelperSettings::Environment{.showOnboarding = [&windows] { windows.showOnboarding(); },
                                                          .defaults = models.defaults.get(),
                                                          .timers = models.main,
                                                          .installCommand = HelperSettings::manualInstallCommand()});
}

QWidget* settings(AppModels& models, SettingsRouter& router) {
    // The hot key's state is asked on each call, not fixed when the window is built: an empty
    // function or any state but registered gives false. The helper tab is built only when the view
    // calls for it, through the captured models.
    return new SettingsView(
        router, {.controller = models.controller,
                 .text = models.text,
                 .timers = models.main,
                 .clock = [] { return Date{timers::wallSeconds()}; },
                 .updater = &models.updater,
                 .defaults = models.defaults,
                 .hotKeyAvailable =
                     [state = models.hotKeyState] { return state && state() == GlobalHotKey::State::registered; },
                 .menuBarTimeChanged = models.trayChanged,
                 .launchAtLogin = models.launchAtLogin,
                 .link = models.cliLink,
                 .shell = models.shell,
                 .children = &models.children,
                 .helperTab = [&models] { return helperSettings(models); }});
}

QWidget* onboarding(AppModels& models, std::function<void()> done) {
    return new OnboardingView(models.controller, models.setup, models.text,
                              OnboardingView::Environment{.launchAtLogin = &models.launchAtLogin,
                                                          .defaults = models.defaults.get(),
                                                          .onDone = std::move(done)});
}

QWidget* history(AppModels& models) { return new HistoryView(models.controller, models.text); }

} // namespace lumivale::app::AppViews
