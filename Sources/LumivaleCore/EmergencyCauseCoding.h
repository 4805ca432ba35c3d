// EmergencyCause in JSON records: the raw text; any other text fails.
#pragma once

#include "LumivaleCore/EmergencyCause.h"
#include "Platform/JSONCoding/StringEnumCoding.h"

#include <string_view>

namespace lumivale {

inline json::Value toJSON(EmergencyCause cause) { return rawValue(cause); }

inline EmergencyCause decodeEmergencyCause(const json::Value& value, std::string_view what) {
    return json::decodeEnum(value, emergencyCauseTexts, "EmergencyCause", what);
}

} // namespace lumivale
