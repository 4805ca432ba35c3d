// Lease in JSON records: keys named like the fields, instants as {"seconds": number}.
#pragma once

#include "LumivaleCore/Lease.h"
#include "Platform/JSONCoding/JSONRecord.h"

namespace lumivale {

json::Value toJSON(const Lease& lease);        // throws json::EncodingError for a non-finite instant
Lease leaseFromJSON(const json::Value& value); // throws json::DecodingError

} // namespace lumivale
