// ThermalLevel in JSON records: its raw text; any other text fails.
#pragma once

#include "LumivaleCore/ThermalLevel.h"
#include "Platform/JSONCoding/StringEnumCoding.h"

namespace lumivale {

inline ThermalLevel decodeThermalLevel(const json::Value& value, std::string_view what) {
    return json::decodeEnum(value, thermalLevelTexts, "ThermalLevel", what);
}

} // namespace lumivale
