// Settings in JSON records.
#pragma once

#include "LumivaleCore/Settings.h"
#include "Platform/JSONCoding/JSONRecord.h"

namespace lumivale {

// All eleven keys; "maxSessionDuration" is null when there is no limit. Throws
// json::EncodingError for a number that is not finite, so that a store never writes a record
// whose meaning would change on the next load (an infinite limit read back as "no limit").
json::Value toJSON(const Settings& settings);

// Missing or null keys take their defaults (null "maxSessionDuration" means no limit); a
// present value of the wrong type fails the whole record with json::DecodingError. Does not validate.
Settings settingsFromJSON(const json::Value& value);

} // namespace lumivale
