/*
 * Turns what the user does in the popover into calls on the controller, the helper setup and the
 * window callbacks. The stored preset links two of the entry points: durationPicked writes it, and
 * keepAwakeChanged reads it when a session starts.
 */
#include "LumivaleApp/Popover/MenuActions.h"

#include "LumivaleApp/Popover/QuickTimer.h"
#include "Platform/UserDefaults/UserDefaults.h"

namespace lumivale::app {

namespace {

// Calling an empty std::function throws std::bad_function_call, so a callback that was not set
// becomes a no-op here.
void call(const std::function<void()>& f) {
    if (f) f();
}

} // namespace

MenuActions::MenuActions(AppController& controller, HelperSetupModel& setup, defaults::UserDefaults& defaults,
                         MenuNavigation navigation)
    : controller_(controller), setup_(setup), defaults_(defaults), navigation_(std::move(navigation)) {}

// The returned tasks are dropped: each runs on in the controller's queue, which keeps the
// controller alive until it is done.
void MenuActions::keepAwakeChanged(bool on) {
    if (on) (void)controller_.startTimer(startMinutes(storedQuickTimerPreset(defaults_)));
    else (void)controller_.stop();
}

void MenuActions::durationPicked(std::optional<std::int64_t> raw) {
    if (!raw) return;
    try {
        defaults_.set(quickTimerKey, *raw);
    } catch (const defaults::UserDefaultsError&) {
        // The pick still applies to a running session; only the next start forgets it.
    }
    // A session in auto mode is left alone, and with nothing running the pick is only stored. A
    // raw value that quickTimer does not accept restarts the session as unlimited.
    if (controller_.isActive() && !controller_.isAutoMode()) {
        const auto preset = quickTimer(*raw).value_or(QuickTimer::unlimited);
        (void)controller_.startTimer(startMinutes(preset));
    }
}

void MenuActions::autoModeChanged() { (void)controller_.toggleAuto(); }

void MenuActions::perform(HelperSetupAction action) { (void)setup_.perform(action); }

// Repairs nothing itself: it opens the settings at the automatic tab, whereas the footer's
// settings button passes no tab.
void MenuActions::repairHooks() {
    if (navigation_.showSettings) navigation_.showSettings(SettingsTab::automatic);
}

void MenuActions::footer(MenuContent::FooterAction action) {
    switch (action) {
    case MenuContent::FooterAction::settings:
        if (navigation_.showSettings) navigation_.showSettings(std::nullopt);
        return;
    case MenuContent::FooterAction::history:
        call(navigation_.showHistory);
        return;
    case MenuContent::FooterAction::checkForUpdates:
        call(navigation_.checkForUpdates);
        return;
    case MenuContent::FooterAction::quit:
        call(navigation_.quit);
        return;
    }
}

void MenuActions::showOnboarding() { call(navigation_.showOnboarding); }

} // namespace lumivale::app
