// What every helper view reads at one moment before its presenter decides what to show: the
// helper as the controller knows it, the state shown for it (with the preview default) and what the
// setup model can do now. The inputs types differ per view; the fields they share are filled here.
#pragma once

#include "LumivaleApp/HelperSetup/DisplayedInstallState.h"
#include "LumivaleAppKit/HelperInstallation/HelperSetupModel.h"
#include "LumivaleController/AppController.h"

namespace lumivale::app {

template <class Inputs>
void readSetupFacts(Inputs& inputs, const AppController& controller, const HelperSetupModel& setup,
                    const defaults::UserDefaults* defaults) {
    inputs.helper = controller.helper();
    inputs.displayed = displayedInstallState(inputs.helper, defaults);
    inputs.installerAvailable = setup.isAvailable();
    inputs.legacyHelperInstalled = setup.legacyHelperInstalled();
    inputs.usesSystemApproval = setup.usesSystemApproval();
    inputs.actionRunning = setup.phase().isRunning();
}

} // namespace lumivale::app
