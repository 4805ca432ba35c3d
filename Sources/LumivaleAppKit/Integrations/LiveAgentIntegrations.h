// The coding agents' hook entries as the controller shows and changes them: each call runs the hook
// installer afresh against the agent's default configuration file under the home folder, so
// changes made by the agents or the user are seen at the next call. It also decides which
// command-line tool the hooks run: the stable link ~/.local/bin/lumivale when it leads to an
// executable named "lumivale", else the tool installed with the application.
#pragma once

#include "LumivaleController/Ports/AgentIntegrationsPort.h"
#include "LumivaleIntegrations/AgentIntegration.h"
#include "LumivaleIntegrations/HookInstallState.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace lumivale {

class LiveAgentIntegrations final : public AgentIntegrationsPort {
public:
    // bundledCLI: the tool installed with the application, when there is one.
    LiveAgentIntegrations(std::filesystem::path home, std::optional<std::string> bundledCLI);

    const std::filesystem::path& home() const { return home_; }

    // home/.local/bin/lumivale when it is a symbolic link whose target, all links resolved, is
    // named exactly "lumivale" and is an executable file; the link's own path, not the target.
    std::optional<std::string> stableCLIPath() const;
    // The installed tool, standardized, when it is an executable file.
    std::optional<std::string> bundledCLIPath() const;

    HookInstallState state(AgentIntegration agent) override;
    std::optional<std::string> preferredCLIPath() const override;
    std::vector<std::string> ownCLIPaths() const override;
    // Compared as written and with every symbolic link resolved (a read-only look at the files).
    bool isOwnCLI(const std::string& toolPath) const override;
    // Throws HookConfigError: the installer's, or io "lumivale CLI not found in the app bundle".
    void install(AgentIntegration agent) override;
    void uninstall(AgentIntegration agent) override;

private:
    std::filesystem::path home_;
    std::optional<std::string> bundledCLI_;
};

} // namespace lumivale
