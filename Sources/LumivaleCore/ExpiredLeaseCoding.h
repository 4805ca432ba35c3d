// ExpiredLease in JSON records: keys named like the fields, the instant as {"seconds": number}.
#pragma once

#include "LumivaleCore/ExpiredLease.h"
#include "Platform/JSONCoding/JSONRecord.h"

namespace lumivale {

json::Value toJSON(const ExpiredLease& lease);
ExpiredLease expiredLeaseFromJSON(const json::Value& value); // throws json::DecodingError

} // namespace lumivale
