// One coding-agent session known from its hook events.
#pragma once

#include "LumivaleCore/Date.h"
#include "Platform/JSONCoding/StringEnum.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace lumivale {

enum class AgentState { working, idle };

inline constexpr std::array<EnumText<AgentState>, 2> agentStateTexts{{
    {AgentState::working, "working"},
    {AgentState::idle, "idle"},
}};
static_assert(namesEveryCase(agentStateTexts, AgentState::working, AgentState::idle));

constexpr std::string_view rawValue(AgentState state) { return enumText(agentStateTexts, state); }

struct AgentActivity {
    // A last event up to this far in the future still counts, to absorb clock skew between processes.
    static constexpr double clockSkewTolerance = 5;

    std::string agent;
    std::string sessionID;
    std::optional<std::string> cwd;
    AgentState state = AgentState::idle;
    Date lastEvent;
    Date firstSeen;

    std::string id() const { return agent + "/" + sessionID; }

    // Working, and the last event's age lies in [-5 s, staleTimeout).
    bool isActive(Date now, double staleTimeout) const {
        const double age = now - lastEvent;
        return state == AgentState::working && age >= -clockSkewTolerance && age < staleTimeout;
    }

    friend bool operator==(const AgentActivity&, const AgentActivity&) = default;
};

} // namespace lumivale
