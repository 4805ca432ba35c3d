// HelperAction in JSON records: {"setSleepDisabled": {"_0": true}}, {"forceSleep": {}}.
#pragma once

#include "LumivaleCore/HelperAction.h"
#include "Platform/JSONCoding/JSONRecord.h"

namespace lumivale {

json::Value toJSON(HelperAction action);
HelperAction helperActionFromJSON(const json::Value& value); // throws json::DecodingError

} // namespace lumivale
