// SessionEndReason in JSON records: {"<case>": {payload}}, "_0" for unlabelled payloads,
// "exitCode" for a finished command.
#pragma once

#include "LumivaleCore/SessionEndReason.h"
#include "Platform/JSONCoding/JSONRecord.h"

namespace lumivale {

json::Value toJSON(const SessionEndReason& reason);
SessionEndReason sessionEndReasonFromJSON(const json::Value& value); // throws json::DecodingError

} // namespace lumivale
