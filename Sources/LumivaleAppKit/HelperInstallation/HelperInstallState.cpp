#include "LumivaleAppKit/HelperInstallation/HelperInstallState.h"

#include "LumivaleXPC/HelperProtocol.h"

namespace lumivale {

HelperInstallState::HelperInstallState(const HelperReachability& reachability, const std::string& appVersion) {
    const auto* status = reachability.status();
    if (!status) {
        if (const auto* failed = std::get_if<HelperReachability::Failed>(&reachability.value))
            value = Malfunctioning{failed->code};
        else if (reachability.isMissing()) value = NotInstalled{};
        else if (reachability.isIncompatible()) value = UpdateRequired{};
        else value = Checking{};
        return;
    }
    if (!HelperProtocolCompatibility::isCompatible(status->protocolVersion)) value = UpdateRequired{};
    else if (status->protocolVersion == lumivaleHelperProtocolVersion && status->helperVersion == appVersion)
        value = Current{status->helperVersion};
    else if (status->protocolVersion == lumivaleHelperProtocolVersion) value = UpdateAvailable{status->helperVersion};
    else value = UpdateAvailable{status->helperVersion + " \u00B7 v" + std::to_string(status->protocolVersion)};
}

std::optional<HelperSetupAction> HelperInstallState::primaryAction() const {
    if (is<UpdateAvailable>() || is<UpdateRequired>()) return HelperSetupAction::update;
    if (is<Malfunctioning>()) return HelperSetupAction::repair;
    if (is<NotInstalled>()) return HelperSetupAction::install;
    return std::nullopt;
}

bool HelperInstallState::isInstalled() const { return !is<Checking>() && !is<NotInstalled>(); }

} // namespace lumivale
