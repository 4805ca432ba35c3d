// AgentActivity in JSON records.
#pragma once

#include "LumivaleCore/AgentActivity.h"
#include "Platform/JSONCoding/JSONRecord.h"

namespace lumivale {

// Every key but "cwd" is required when decoding.
json::Value toJSON(const AgentActivity& activity, json::DateCoding dates);
AgentActivity agentActivityFromJSON(const json::Value& value, json::DateCoding dates); // throws json::DecodingError

} // namespace lumivale
