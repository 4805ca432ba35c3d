// SessionMode in JSON records: {"<case>": {payload}}, the timed mode's end as "until", the command's
// token as "token".
#pragma once

#include "LumivaleCore/SessionMode.h"
#include "Platform/JSONCoding/JSONRecord.h"

namespace lumivale {

json::Value toJSON(const SessionMode& mode, json::DateCoding dates);
SessionMode sessionModeFromJSON(const json::Value& value, json::DateCoding dates); // throws json::DecodingError

} // namespace lumivale
