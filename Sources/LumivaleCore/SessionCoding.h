// Session in JSON records: its mode, state and stats, and the dates that are set.
#pragma once

#include "LumivaleCore/Session.h"
#include "Platform/JSONCoding/JSONRecord.h"

namespace lumivale {

json::Value toJSON(const Session& session, json::DateCoding dates);
Session sessionFromJSON(const json::Value& value, json::DateCoding dates); // throws json::DecodingError

} // namespace lumivale
