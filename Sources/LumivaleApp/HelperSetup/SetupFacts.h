// What every helper view reads at one moment before its presenter decides what to show: the
// helper as the controller knows it, the state shown for it (with the preview default), what the
// setup model can do now and the action it offers for that state.
#pragma once

#include "LumivaleAppKit/HelperInstallation/HelperSetupModel.h"
#include "LumivaleController/ControllerState.h"

#include <optional>

namespace lumivale::defaults {
class UserDefaults;
} // namespace lumivale::defaults

namespace lumivale::app {

struct SetupFacts {
    HelperReachability helper;
    HelperInstallState displayed = HelperInstallState::Checking{};
    bool installerAvailable = false;
    bool legacyHelperInstalled = false;
    bool usesSystemApproval = false;
    bool actionRunning = false;
    std::optional<HelperSetupAction> offered; // the setup model's action for the displayed state
};

SetupFacts readSetupFacts(const ControllerState& controller, const HelperSetupModel& setup,
                          const defaults::UserDefaults* defaults);

} // namespace lumivale::app
