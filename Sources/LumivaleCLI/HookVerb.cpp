#include "LumivaleCLI/HookVerb.h"

#include "LumivaleIntegrations/AgentHookInput.h"
#include "LumivaleIntegrations/AppChannel.h"

namespace lumivale::cli {

void runHook(const std::optional<std::string>& agent, const std::optional<std::string>& input,
             notifications::NotificationPoster& poster) noexcept {
    try {
        if (!agent || !input) return;
        if (const auto event = AgentHookInput::parse(*input, *agent)) AppChannel::post(*event, poster);
    } catch (...) {
        // Nothing may reach the agent, not even a failure of our own.
    }
}

} // namespace lumivale::cli
