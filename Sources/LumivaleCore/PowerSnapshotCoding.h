// PowerSnapshot in JSON records: keys named like the fields; absent values are left out; `thermal`
// as its raw text.
#pragma once

#include "LumivaleCore/PowerSnapshot.h"
#include "Platform/JSONCoding/JSONRecord.h"

namespace lumivale {

json::Value toJSON(const PowerSnapshot& snapshot);
PowerSnapshot powerSnapshotFromJSON(const json::Value& value); // throws json::DecodingError

} // namespace lumivale
