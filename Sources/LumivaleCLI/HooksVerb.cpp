#include "LumivaleCLI/HooksVerb.h"

#include "LumivaleCLI/ExitCode.h"
#include "LumivaleIntegrations/AppChannel.h"
#include "LumivaleIntegrations/DisplayText.h"
#include "LumivaleIntegrations/HookConfigError.h"
#include "LumivaleIntegrations/HookInstaller.h"

namespace lumivale::cli {

namespace {

std::string listed(const std::vector<std::string>& texts) {
    std::string line;
    for (const auto& text : texts) line += (line.empty() ? "" : ", ") + text;
    return line;
}

HookInstaller installerFor(AgentIntegration agent, const HooksContext& context) {
    return HookInstaller(agent, defaultConfigURL(agent, context.home));
}

int install(AgentIntegration agent, HooksContext& context) {
    if (!context.toolPath || !context.toolPath->starts_with('/')) {
        context.err << "lumivale: cannot tell where this tool is installed, so the hooks would not find it\n";
        return failure;
    }
    const auto installer = installerFor(agent, context);
    const auto outcome = installer.install(*context.toolPath);
    const std::string name(displayName(agent));
    if (!outcome.isChanged()) {
        context.out << "The " << name << " hooks in " << installer.configURL().string() << " are up to date.\n";
        return success;
    }
    context.out << "Installed the " << name << " hooks in " << installer.configURL().string() << ".\n";
    if (outcome.backup()) context.out << "The previous file is kept as " << outcome.backup()->string() << ".\n";
    if (requiresHookTrust(agent)) context.out << name << " asks to trust new hooks: approve Lumivale's when it asks.\n";
    AppChannel::postIntegrationsChanged(context.poster);
    return success;
}

int uninstall(AgentIntegration agent, HooksContext& context) {
    const auto installer = installerFor(agent, context);
    const auto outcome = installer.uninstall();
    const std::string name(displayName(agent));
    if (!outcome.isChanged()) {
        context.out << "There are no Lumivale hooks for " << name << " in " << installer.configURL().string() << ".\n";
        return success;
    }
    context.out << "Removed the " << name << " hooks from " << installer.configURL().string() << ".\n";
    if (outcome.backup()) context.out << "The previous file is kept as " << outcome.backup()->string() << ".\n";
    AppChannel::postIntegrationsChanged(context.poster);
    return success;
}

} // namespace

std::string stateText(const HookInstallState& state) {
    switch (state.kind()) {
    case HookInstallState::Kind::installed:
        return "installed";
    case HookInstallState::Kind::partial:
        return "partly installed (missing: " + listed(state.missing()) + ")";
    case HookInstallState::Kind::broken:
        return "installed, but its command cannot run: " + DisplayText::sanitized(state.command().value_or(""));
    case HookInstallState::Kind::invalidConfig:
        return "configuration not usable: " + DisplayText::sanitized(state.message().value_or(""));
    case HookInstallState::Kind::notInstalled:
        return "not installed";
    }
    return {};
}

int runHooks(const HooksInvocation& invocation, HooksContext& context) {
    try {
        switch (invocation.action) {
        case HooksInvocation::Action::install:
            return install(*invocation.agent, context);
        case HooksInvocation::Action::uninstall:
            return uninstall(*invocation.agent, context);
        case HooksInvocation::Action::state:
            for (const auto agent : allAgentIntegrations) {
                if (invocation.agent && *invocation.agent != agent) continue;
                const auto installer = installerFor(agent, context);
                context.out << rawValue(agent) << ": " << stateText(installer.state()) << " ("
                            << installer.configURL().string() << ")\n";
            }
            return success;
        }
    } catch (const HookConfigError& error) {
        context.err << "lumivale: " << error.description() << "\n";
    }
    return failure;
}

} // namespace lumivale::cli
