/*
 * Copies what the popover needs from the controller, the setup model and the stored defaults into
 * one plain record. The caller supplies the time, and both time-dependent values use that same
 * reading, so they agree with each other. The displayed helper state is worked out before the
 * offered setup action, which is asked for exactly that state.
 */
#include "LumivaleApp/Popover/MenuInputs.h"

#include "LumivaleApp/HelperSetup/DisplayedInstallState.h"
#include "LumivaleApp/Popover/QuickTimer.h"

namespace lumivale::app {

MenuInputs MenuInputs::read(const ControllerState& controller, const HelperSetupModel& setup,
                            const defaults::UserDefaults& defaults, Date now, bool hasUpdater, bool reduceMotion) {
    MenuInputs inputs;
    inputs.status = controller.status();
    inputs.displayedHelper = displayedInstallState(controller.helper(), &defaults);
    inputs.isActive = controller.isActive();
    inputs.isAutoMode = controller.isAutoMode();
    inputs.settings = controller.settings();
    inputs.remaining = controller.remaining(now);
    const auto stored = storedQuickTimer(defaults);
    // A stored number that is not a preset goes in as 0, unlimited: 45 becomes 0 while 120 stays
    // 120. Nothing is written back.
    inputs.displayedTimer = controller.timerSelection(quickTimer(stored) ? stored : 0, quickTimerPresets());
    for (const auto agent : allAgentIntegrations)
        inputs.integrations.emplace(agent, controller.integrationStatus(agent));
    inputs.snapshot = controller.snapshot();
    inputs.warnings = controller.warnings();
    inputs.issue = controller.issue();
    inputs.activity = controller.autoActivity(now);
    inputs.setupAvailable = setup.isAvailable();
    inputs.legacyHelperInstalled = setup.legacyHelperInstalled();
    inputs.primaryAction = setup.primaryAction(inputs.displayedHelper);
    inputs.hasUpdater = hasUpdater;
    inputs.reduceMotion = reduceMotion;
    return inputs;
}

} // namespace lumivale::app
