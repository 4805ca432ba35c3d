// The coding agents' hook entries, as the controller's hook-integration status reads and changes
// them. Optional: a controller without it reports every agent as not installed and its install
// and remove actions do nothing.
#pragma once

#include "LumivaleIntegrations/AgentIntegration.h"
#include "LumivaleIntegrations/HookInstallState.h"

#include <optional>
#include <string>
#include <vector>

namespace lumivale {

class AgentIntegrationsPort {
public:
    virtual ~AgentIntegrationsPort() = default;

    // The state of the agent's hook entries in its configuration file.
    virtual HookInstallState state(AgentIntegration agent) = 0;
    // The command-line tool to write into hook commands; absent when no tool is available.
    virtual std::optional<std::string> preferredCLIPath() const = 0;
    // The paths that count as this application's own command-line tool.
    virtual std::vector<std::string> ownCLIPaths() const = 0;
    // Whether a hook command's tool at this absolute path is one of those, compared as written and
    // with every symbolic link resolved on both sides; true when no own path is known.
    virtual bool isOwnCLI(const std::string& toolPath) const = 0;
    // Change the agent's configuration file; throw HookConfigError (whose description the
    // controller shows) and nothing else.
    virtual void install(AgentIntegration agent) = 0;
    virtual void uninstall(AgentIntegration agent) = 0;
};

} // namespace lumivale
