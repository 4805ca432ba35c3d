// SessionState in JSON records: {"<case>": {}}, an ended state's reason as "_0".
#pragma once

#include "LumivaleCore/SessionState.h"
#include "Platform/JSONCoding/JSONRecord.h"

namespace lumivale {

json::Value toJSON(const SessionState& state);
SessionState sessionStateFromJSON(const json::Value& value); // throws json::DecodingError

} // namespace lumivale
