/*
 * Copies what the controller and the setup model report into one plain struct. The order matters:
 * the displayed state is derived from the helper's, and the offered action is asked for that
 * displayed state.
 */
#include "LumivaleApp/HelperSetup/SetupFacts.h"

#include "LumivaleApp/HelperSetup/DisplayedInstallState.h"

namespace lumivale::app {

SetupFacts readSetupFacts(const ControllerState& controller, const HelperSetupModel& setup,
                          const defaults::UserDefaults* defaults) {
    SetupFacts facts;
    facts.helper = controller.helper();
    facts.displayed = displayedInstallState(facts.helper, defaults);
    facts.installerAvailable = setup.isAvailable();
    facts.legacyHelperInstalled = setup.legacyHelperInstalled();
    facts.usesSystemApproval = setup.usesSystemApproval();
    facts.actionRunning = setup.phase().isRunning();
    facts.offered = setup.primaryAction(facts.displayed);
    return facts;
}

} // namespace lumivale::app
