// SessionLog in JSON records: {"capacity": n, "entries": [...]}.
#pragma once

#include "LumivaleCore/SessionLog.h"
#include "Platform/JSONCoding/JSONRecord.h"

namespace lumivale {

json::Value toJSON(const SessionLog& log, json::DateCoding dates);
// Forgiving: entries that cannot be read are dropped; a missing or null "entries" or "capacity"
// takes its default. Fails (json::DecodingError) only for a non-object, a non-array "entries" or
// a "capacity" of the wrong type.
SessionLog sessionLogFromJSON(const json::Value& value, json::DateCoding dates);

} // namespace lumivale
