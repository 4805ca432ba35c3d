// SystemSnapshot in JSON records: keys named like the fields, absent optionals left out; the
// process set as an array of names.
#pragma once

#include "LumivaleCore/SystemSnapshot.h"
#include "Platform/JSONCoding/JSONRecord.h"

namespace lumivale {

json::Value toJSON(const SystemSnapshot& snapshot, json::DateCoding dates);
SystemSnapshot systemSnapshotFromJSON(const json::Value& value, json::DateCoding dates); // throws json::DecodingError

} // namespace lumivale
