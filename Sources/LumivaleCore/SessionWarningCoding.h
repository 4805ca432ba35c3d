// SessionWarning in JSON records: {"<case>": {payload}}.
#pragma once

#include "LumivaleCore/SessionWarning.h"
#include "Platform/JSONCoding/JSONRecord.h"

namespace lumivale {

json::Value toJSON(const SessionWarning& warning);
SessionWarning sessionWarningFromJSON(const json::Value& value); // throws json::DecodingError

} // namespace lumivale
