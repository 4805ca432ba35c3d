// Turns the JSON object that a coding agent hands its hook command into an agent event: the
// agent-specific event name becomes one of the five event kinds, and the record is validated exactly
// like an event that arrives by notification.
#pragma once

#include "LumivaleCore/AgentEvent.h"

#include <array>
#include <optional>
#include <string_view>

namespace lumivale::AgentHookInput {

// Notification types that mean the agent waits for the user.
inline constexpr std::array<std::string_view, 6> waitingNotifications{"permission_prompt",  "idle_prompt",
                                                                      "elicitation_dialog", "elicitation_url_dialog",
                                                                      "agent_needs_input",  "ToolPermission"};

// Names compare exactly, case included; absent for names no kind is known for.
std::optional<AgentEventKind> kind(std::string_view hookEvent, std::optional<std::string_view> notificationType);

// Absent for anything unusable: not JSON, not an object, a missing or non-text "hook_event_name" or
// "session_id", an event without a kind, or a record the event validation refuses. Never throws.
std::optional<AgentEvent> parse(std::string_view input, std::string_view agent);

} // namespace lumivale::AgentHookInput
