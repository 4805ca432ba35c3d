#include "LumivaleApp/Popover/MenuActionsModel.h"

#include "LumivaleApp/Popover/QuickTimer.h"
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

// The returned tasks are dropped: each runs on in the controller's queue, which keeps the
// controller alive until it is done.
void MenuActionsModel::keepAwakeChanged(bool on) {
    if (on) (void)controller_.startTimer(startMinutes(storedQuickTimerPreset(defaults_)));
    else (void)controller_.stop();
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
        (void)controller_.startTimer(startMinutes(preset));
    }
}

void MenuActionsModel::autoModeChanged() { (void)controller_.toggleAuto(); }

void MenuActionsModel::perform(HelperSetupAction action) { (void)setup_.perform(action); }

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
