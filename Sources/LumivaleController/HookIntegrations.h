// The coding agents' hook entries as the controller knows them: their state per agent, install and
// removal with the last failure kept for the user to see, and the status shown for each agent.
// Synchronous, on the main thread; without the integrations port every agent reads as not
// installed and nothing is done.
#pragma once

#include "LumivaleController/IntegrationStatus.h"
#include "LumivaleController/L10n/Localizer.h"
#include "LumivaleController/Ports/AgentIntegrationsPort.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumivale {

class HookIntegrations {
public:
    enum class Change { states, error };

    // `changed` hears of every real change, right after it.
    HookIntegrations(std::shared_ptr<AgentIntegrationsPort> port, Localizer text, std::function<void(Change)> changed);

    const std::map<AgentIntegration, HookInstallState>& states() const { return states_; }
    const std::optional<std::string>& error() const { return error_; }
    IntegrationStatus status(AgentIntegration agent) const;

    // Rereads every agent's state; returns the agents installed now, in their order (absent
    // without the port).
    std::optional<std::vector<std::string>> refresh();
    // Installs or removes an agent's entries; a failure becomes error(), a success clears it.
    // False without the port.
    bool install(AgentIntegration agent);
    bool uninstall(AgentIntegration agent);

private:
    bool change(const std::function<void(AgentIntegrationsPort&)>& action);

    std::shared_ptr<AgentIntegrationsPort> port_;
    Localizer text_;
    std::function<void(Change)> changed_;
    std::map<AgentIntegration, HookInstallState> states_;
    std::optional<std::string> error_;
};

} // namespace lumivale
