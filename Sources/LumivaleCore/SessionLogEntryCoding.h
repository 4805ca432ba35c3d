// SessionLogEntry in JSON records. Strict: every key but "minBatteryPercent" must be present with
// the right type.
#pragma once

#include "LumivaleCore/SessionLogEntry.h"
#include "Platform/JSONCoding/JSONRecord.h"

namespace lumivale {

json::Value toJSON(const SessionLogEntry& entry, json::DateCoding dates);
SessionLogEntry sessionLogEntryFromJSON(const json::Value& value, json::DateCoding dates); // throws json::DecodingError

} // namespace lumivale
