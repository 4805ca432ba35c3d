// Test double of the agent-integrations port: states per agent (absent = not installed), tool
// paths as set (symbolic links as the `links` table resolves them), and install/uninstall that set
// the state or throw the error queued in `failure`.
#pragma once

#include "LumivaleController/Ports/AgentIntegrationsPort.h"
#include "LumivaleIntegrations/HookConfigError.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace lumivale::doubles {

class FakeAgentIntegrations final : public AgentIntegrationsPort {
public:
    std::map<AgentIntegration, HookInstallState> states;
    std::optional<std::string> preferredPath = "/usr/bin/lumivale";
    std::vector<std::string> ownPaths = {"/usr/bin/lumivale"};
    std::map<std::string, std::string> links; // a link's path to its resolved target
    std::optional<HookConfigError> failure;   // thrown by the next install or uninstall
    std::vector<AgentIntegration> installed, uninstalled;
    int stateReads = 0;

    HookInstallState state(AgentIntegration agent) override {
        ++stateReads;
        auto it = states.find(agent);
        return it == states.end() ? HookInstallState::notInstalled() : it->second;
    }
    std::optional<std::string> preferredCLIPath() const override { return preferredPath; }
    std::vector<std::string> ownCLIPaths() const override { return ownPaths; }
    bool isOwnCLI(const std::string& toolPath) const override {
        const auto resolved = [&](const std::string& path) { return links.contains(path) ? links.at(path) : path; };
        std::set<std::string> own;
        for (const auto& path : ownPaths) own.insert({path, resolved(path)});
        return own.empty() || own.contains(toolPath) || own.contains(resolved(toolPath));
    }
    void install(AgentIntegration agent) override {
        installed.push_back(agent);
        throwQueuedFailure();
        states.insert_or_assign(agent, HookInstallState::installed(preferredPath.value_or("lumivale") + " hook " +
                                                                   std::string(rawValue(agent))));
    }
    void uninstall(AgentIntegration agent) override {
        uninstalled.push_back(agent);
        throwQueuedFailure();
        states.insert_or_assign(agent, HookInstallState::notInstalled());
    }

private:
    void throwQueuedFailure() {
        if (failure) {
            auto error = *failure;
            failure.reset();
            throw error;
        }
    }
};

} // namespace lumivale::doubles
