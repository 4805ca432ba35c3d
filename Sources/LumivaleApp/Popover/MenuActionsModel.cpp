#include "LumivaleApp/Popover/MenuActionsModel.h"

#include "LumivaleApp/Popover/QuickTimer.h"
#include "LumivaleController/AppController.h"
#include "LumivaleController/Async/Detach.h"
#include "Platform/UserDefaults/UserDefaults.h"

namespace lumivale::app {

namespace {

void call(const std::function<void()>& f) {
    if (f) f();
}

} // namespace

MenuActionsModel::MenuActionsModel(AppController& controller, HelperSetupModel& setup, defaults::UserDefaults& defaults,
                                   MenuNavigation navigation)
    : controller_(controller), setup_(setup), defaults_(defaults), navigation_(std::move(navigation)) {}

// The switches and the duration picker are the user's commands: they join the controller's row of
// commands behind those of the tool, links, the hot key and the desktop actions that came before.
void MenuActionsModel::keepAwakeChanged(bool on) {
    constexpr auto menu = AppController::CommandSource::menu;
    if (on)
        controller_.perform(LumivaleCommand::timer(startMinutes(storedQuickTimerPreset(defaults_))), std::nullopt,
                            menu);
    else controller_.perform(LumivaleCommand::off(), std::nullopt, menu);
}

void MenuActionsModel::durationPicked(std::optional<std::int64_t> raw) {
    if (!raw) return;
    try {
        defaults_.set(quickTimerKey, *raw);
    } catch (const defaults::UserDefaultsError&) {
        // The pick still applies to a running session; only the next start forgets it.
    }
    // Whether a session runs that restarts with it is decided when its turn comes.
    const auto preset = quickTimer(*raw).value_or(QuickTimer::unlimited);
    controller_.restartRunning(startMinutes(preset), AppController::CommandSource::menu);
}

void MenuActionsModel::autoModeChanged() {
    controller_.perform(LumivaleCommand::automatic(), std::nullopt, AppController::CommandSource::menu);
}

void MenuActionsModel::perform(HelperSetupAction action) {
    async::detach(setup_.perform(action), async::tasksLogger());
}

void MenuActionsModel::repairHooks() {
    if (navigation_.showSettings) navigation_.showSettings(SettingsTab::automatic);
}

void MenuActionsModel::footer(MenuModel::FooterAction action) {
    switch (action) {
    case MenuModel::FooterAction::settings:
        if (navigation_.showSettings) navigation_.showSettings(std::nullopt);
        return;
    case MenuModel::FooterAction::history:
        call(navigation_.showHistory);
        return;
    case MenuModel::FooterAction::checkForUpdates:
        call(navigation_.checkForUpdates);
        return;
    case MenuModel::FooterAction::quit:
        call(navigation_.quit);
        return;
    }
}

void MenuActionsModel::showOnboarding() { call(navigation_.showOnboarding); }

} // namespace lumivale::app
