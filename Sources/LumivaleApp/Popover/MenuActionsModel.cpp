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

// The returned tasks are detached: each runs on in the controller's queue, which keeps the
// controller alive until it is done.
void MenuActionsModel::keepAwakeChanged(bool on) {
    if (on)
        async::detach(controller_.startTimer(startMinutes(storedQuickTimerPreset(defaults_))), async::tasksLogger());
    else async::detach(controller_.stop(), async::tasksLogger());
}

void MenuActionsModel::durationPicked(std::optional<std::int64_t> raw) {
    if (!raw) return;
    try {
        defaults_.set(quickTimerKey, *raw);
    } catch (const defaults::UserDefaultsError&) {
        // The pick still applies to a running session; only the next start forgets it.
    }
    if (controller_.isActive() && !controller_.isAutoMode()) {
        const auto preset = quickTimer(*raw).value_or(QuickTimer::unlimited);
        async::detach(controller_.startTimer(startMinutes(preset)), async::tasksLogger());
    }
}

void MenuActionsModel::autoModeChanged() { async::detach(controller_.toggleAuto(), async::tasksLogger()); }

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
