#include "LumivaleApp/Shell/AppViews.h"

#include "LumivaleApp/History/HistoryView.h"
#include "LumivaleApp/Settings/SettingsView.h"
#include "LumivaleApp/Shell/StatusPresentation.h"
#include "LumivaleApp/Tray/PlaceholderMenuContent.h"
#include "LumivaleController/L10n/L10n.h"
#include "Platform/Timers/Clocks.h"

#include <QPointer>

namespace lumivale::app::AppViews {

namespace {

QString text(const char* key) { return QString::fromStdString(L10n::tr(key)); }

} // namespace

QWidget* menuContent(AppModels& models) {
    auto* content = new PlaceholderMenuContent({text("menu.keepAwake"), text("intent.stop.title"), text("menu.quit")});
    AppController& controller = models.controller;
    timers::MainExecutor& main = models.main;
    const auto refresh = [content, &controller] {
        const auto shown = StatusPresentation::of(controller, Date{timers::wallSeconds()});
        content->setState(QString::fromStdString(shown.title), QString::fromStdString(shown.line), shown.active);
    };
    refresh();
    const auto id = controller.observe([refresh](AppController::Field) { refresh(); });
    // The controller outlives the popover; the content stops listening when it goes.
    QObject::connect(content, &QObject::destroyed, [&controller, id] { controller.removeObserver(id); });
    QObject::connect(content, &PlaceholderMenuContent::toggleRequested, [&controller, &main] {
        main.post([&controller] { (void)controller.toggle(); });
    });
    QObject::connect(content, &PlaceholderMenuContent::quitRequested, [quit = models.requestQuit] { quit(); });
    return content;
}

QWidget* settings(AppModels& models, SettingsRouter& router) {
    return new SettingsView(router, {.controller = models.controller,
                                     .timers = models.main,
                                     .clock = [] { return Date{timers::wallSeconds()}; },
                                     .updater = &models.updater,
                                     .defaults = models.defaults,
                                     .hotKeyAvailable =
                                         [state = models.hotKeyState] {
                                             return state && state() == GlobalHotKey::State::registered;
                                         },
                                     .launchAtLogin = models.launchAtLogin,
                                     .link = models.cliLink,
                                     .shell = CLILink::userShell(),
                                     .helperTab = nullptr});
}

QWidget* onboarding(AppModels&, std::function<void()>) { return nullptr; }

QWidget* history(AppModels& models) { return new HistoryView(models.controller); }

} // namespace lumivale::app::AppViews
