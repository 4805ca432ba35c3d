// Everything the popover reads, taken from the controller, the setup model and the user's defaults
// at one instant. The presenter works on this plain record, so its rules are tested without a
// display or a running controller.
#pragma once

#include "LumivaleAppKit/HelperInstallation/HelperSetupModel.h"
#include "LumivaleController/ControllerState.h"

#include <map>
#include <optional>
#include <vector>

namespace lumivale::defaults {
class UserDefaults;
} // namespace lumivale::defaults

namespace lumivale::app {

struct MenuInputs {
    AppStatus status = AppStatus::idle();
    HelperInstallState displayedHelper = HelperInstallState::Checking{};
    bool isActive = false;
    bool isAutoMode = false;
    Settings settings;
    std::optional<double> remaining;            // the controller's remaining time now
    std::optional<std::int64_t> displayedTimer; // the preset shown as selected
    std::map<AgentIntegration, IntegrationStatus> integrations;
    std::optional<SystemSnapshot> snapshot;
    std::vector<SessionWarning> warnings;
    std::optional<AppIssue> issue;
    MenuPresentation::AutoActivity activity;

    // Of the setup model.
    bool setupAvailable = false;
    bool legacyHelperInstalled = false;
    std::optional<HelperSetupAction> primaryAction; // for the displayed state

    bool hasUpdater = false;
    bool reduceMotion = false;

    // `defaults` holds "quickTimer" and the helper-state preview.
    static MenuInputs read(const ControllerState& controller, const HelperSetupModel& setup,
                           const defaults::UserDefaults& defaults, Date now, bool hasUpdater, bool reduceMotion);
};

} // namespace lumivale::app
