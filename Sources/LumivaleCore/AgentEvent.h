// One event reported by a coding agent's hook: which agent, which of its sessions, what happened and
// in which folder. The command-line tool posts it to the application as a notification's user info.
#pragma once

#include "Platform/JSONCoding/StringEnum.h"

#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace lumivale {

enum class AgentEventKind { started, working, heartbeat, idle, ended };

inline constexpr std::array<EnumText<AgentEventKind>, 5> agentEventKindTexts{{
    {AgentEventKind::started, "started"},
    {AgentEventKind::working, "working"},
    {AgentEventKind::heartbeat, "heartbeat"},
    {AgentEventKind::idle, "idle"},
    {AgentEventKind::ended, "ended"},
}};
static_assert(namesEveryCase(agentEventKindTexts, AgentEventKind::started, AgentEventKind::ended));

inline constexpr std::array<AgentEventKind, 5> allAgentEventKinds{AgentEventKind::started, AgentEventKind::working,
                                                                  AgentEventKind::heartbeat, AgentEventKind::idle,
                                                                  AgentEventKind::ended};

constexpr std::string_view rawValue(AgentEventKind kind) { return enumText(agentEventKindTexts, kind); }
constexpr std::optional<AgentEventKind> agentEventKindFromRawValue(std::string_view text) {
    return enumFromText(agentEventKindTexts, text);
}

struct AgentEvent {
    // Limits in user-perceived characters.
    static constexpr std::size_t maxAgentLength = 32;
    static constexpr std::size_t maxSessionIDLength = 200;
    static constexpr std::size_t maxCwdLength = 1024;

    std::string agent;     // lowercase identifier, normally "claude", "codex", "gemini", "qwen" or "droid"
    std::string sessionID; // the agent's own session identifier, as given
    AgentEventKind kind = AgentEventKind::started;
    std::optional<std::string> cwd;

    // The bundle identifier followed by ".agentEvent", fixed when the product is built.
    static std::string notificationName();

    // "agent", "session", "event", and "cwd" only when a working folder is known.
    std::map<std::string, std::string> userInfo() const;

    // Not empty, at most 32 characters, only "a"-"z", "0"-"9", "_" and "-" (no lowercasing here).
    static bool isValidAgentName(std::string_view text);

    friend bool operator==(const AgentEvent&, const AgentEvent&) = default;
};

} // namespace lumivale
