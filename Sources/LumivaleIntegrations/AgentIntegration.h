// The closed catalog of coding agents whose hook configuration Lumivale edits: identifiers, names,
// where each agent keeps its configuration file and its hook map, and the hook registrations that
// Lumivale installs for it. Pure data.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumivale {

// Declaration order is catalog order, which every list of agents follows.
enum class AgentIntegration { claude, codex, gemini, qwen, droid };

inline constexpr std::array<AgentIntegration, 5> allAgentIntegrations{AgentIntegration::claude, AgentIntegration::codex,
                                                                      AgentIntegration::gemini, AgentIntegration::qwen,
                                                                      AgentIntegration::droid};

// Where inside its configuration file an agent keeps its map of hook events.
enum class HookMapLocation {
    hooksKey, // the value of the root object's "hooks" key
    root,     // the root object itself
};

// One hook registration that Lumivale installs. The time-out is in the agent's own unit
// (milliseconds for Gemini CLI, seconds for the others).
struct HookSpec {
    std::string event;
    std::optional<std::string> matcher;
    std::int64_t timeout = 0;

    friend bool operator==(const HookSpec&, const HookSpec&) = default;
};

// The raw value, which is also the agent's `id`, the last word of its hook command and the agent
// name its hook events carry.
std::string_view rawValue(AgentIntegration agent);
inline std::string_view id(AgentIntegration agent) { return rawValue(agent); }

// Exactly the lower-case raw values; absent for any other text.
std::optional<AgentIntegration> agentIntegrationFromRawValue(std::string_view text);

std::string_view displayName(AgentIntegration agent);
std::filesystem::path defaultConfigURL(AgentIntegration agent, const std::filesystem::path& home);
HookMapLocation hookMapLocation(AgentIntegration agent);
// Only the user interface reads this, to tell the user that the agent asks to trust new hooks.
bool requiresHookTrust(AgentIntegration agent);
// The agent's registrations in registration order; seven for every agent, one per event.
const std::vector<HookSpec>& hookSpecs(AgentIntegration agent);

} // namespace lumivale
