// AgentEvent in JSON: a notification's user info, and the event's own record.
#pragma once

#include "LumivaleCore/AgentEvent.h"
#include "Platform/JSONCoding/JSONRecord.h"

#include <optional>

namespace lumivale {

// Rebuilds and validates an event from a notification's user info (an object with arbitrary
// members); absent when it is not acceptable. The agent name is lowercased first; a bad working
// folder is dropped rather than failing the event.
std::optional<AgentEvent> agentEventFromUserInfo(const json::Value& userInfo);

json::Value toJSON(const AgentEvent& event);
AgentEvent agentEventFromJSON(const json::Value& value); // throws json::DecodingError

} // namespace lumivale
