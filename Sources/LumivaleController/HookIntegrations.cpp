#include "LumivaleController/HookIntegrations.h"

#include "LumivaleIntegrations/HookConfigEditor.h"
#include "LumivaleIntegrations/HookConfigError.h"

#include <utility>

namespace lumivale {

HookIntegrations::HookIntegrations(std::shared_ptr<AgentIntegrationsPort> port, Localizer text,
                                   std::function<void(Change)> changed)
    : port_(std::move(port)), text_(std::move(text)), changed_(std::move(changed)) {}

std::optional<std::vector<std::string>> HookIntegrations::refresh() {
    if (!port_) return std::nullopt;
    std::map<AgentIntegration, HookInstallState> states;
    for (const auto agent : allAgentIntegrations) states.insert_or_assign(agent, port_->state(agent));
    if (states != states_) {
        states_ = std::move(states);
        changed_(Change::states);
    }
    std::vector<std::string> installed;
    for (const auto agent : allAgentIntegrations)
        if (states_.at(agent).isInstalled()) installed.emplace_back(rawValue(agent));
    return installed;
}

IntegrationStatus HookIntegrations::status(AgentIntegration agent) const {
    const auto found = states_.find(agent);
    if (found == states_.end()) return IntegrationStatus::notInstalled();
    const auto& state = found->second;
    switch (state.kind()) {
    case HookInstallState::Kind::notInstalled:
        return IntegrationStatus::notInstalled();
    case HookInstallState::Kind::partial:
        return IntegrationStatus::partial();
    case HookInstallState::Kind::broken:
        return IntegrationStatus::broken();
    case HookInstallState::Kind::invalidConfig:
        if (state.hasCommentsInConfig()) return IntegrationStatus::invalid(text_.tr("settings.agents.state.comments"));
        return IntegrationStatus::invalid(state.message().value_or(""));
    case HookInstallState::Kind::installed:
        break;
    }

    if (!port_) return IntegrationStatus::installed();
    const auto tool = HookConfigEditor::binaryPath(state.command().value_or(""));
    // A bare command name is found through the search path; nothing to compare.
    if (!tool || !tool->starts_with('/')) return IntegrationStatus::installed();
    if (port_->isOwnCLI(*tool)) return IntegrationStatus::installed();
    return IntegrationStatus::otherCopy(*tool);
}

bool HookIntegrations::install(AgentIntegration agent) {
    return change([agent](AgentIntegrationsPort& port) { port.install(agent); });
}

bool HookIntegrations::uninstall(AgentIntegration agent) {
    return change([agent](AgentIntegrationsPort& port) { port.uninstall(agent); });
}

bool HookIntegrations::change(const std::function<void(AgentIntegrationsPort&)>& action) {
    if (!port_) return false;
    std::optional<std::string> error;
    try {
        action(*port_);
    } catch (const HookConfigError& failure) {
        error = failure.description();
    } catch (const std::exception& failure) { // outside the port's contract; still never escapes
        error = failure.what();
    }
    if (error != error_) {
        error_ = std::move(error);
        changed_(Change::error);
    }
    return true;
}

} // namespace lumivale
