// What the popover's controls do: each one starts one operation of the controller, the setup model
// or the windows and returns at once; the result comes back through the observed state. Session
// commands join the controller's row of users' commands; starts from the popover are the user's
// own (no "started by").
#pragma once

#include "LumivaleApp/Popover/MenuModel.h"
#include "LumivaleApp/Windows/SettingsRouter.h"

#include <functional>
#include <optional>

namespace lumivale {
class AppController;
} // namespace lumivale

namespace lumivale::app {

struct MenuNavigation {
    std::function<void(std::optional<SettingsTab>)> showSettings;
    std::function<void()> showHistory;
    std::function<void()> showOnboarding;
    std::function<void()> checkForUpdates; // activates the application first
    std::function<void()> quit;            // the quit rules decide when it really quits
};

class MenuActionsModel {
public:
    MenuActionsModel(AppController& controller, HelperSetupModel& setup, defaults::UserDefaults& defaults,
                     MenuNavigation navigation);

    // On: a session with the stored preset (an unaccepted one as unlimited); off: stop.
    void keepAwakeChanged(bool on);
    // Stores the preset; a manual, timed or command session that runs when the pick's turn comes
    // restarts with it. Nothing picked (absent) is ignored.
    void durationPicked(std::optional<std::int64_t> raw);
    // Either direction toggles the controller's auto mode.
    void autoModeChanged();
    // Any action but uninstall, which asks first (the helper-setup button does that).
    void perform(HelperSetupAction action);
    void repairHooks();
    void footer(MenuModel::FooterAction action);
    void showOnboarding();

private:
    AppController& controller_;
    HelperSetupModel& setup_;
    defaults::UserDefaults& defaults_;
    MenuNavigation navigation_;
};

} // namespace lumivale::app
