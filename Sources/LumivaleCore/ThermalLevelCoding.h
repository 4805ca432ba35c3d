// ThermalLevel in JSON records: its raw text; any other text fails.
#pragma once

#include "LumivaleCore/ThermalLevel.h"
#include "Platform/JSONCoding/JSONRecord.h"

namespace lumivale {

inline ThermalLevel decodeThermalLevel(const json::Value& value, std::string_view what) {
    const auto text = json::asString(value, what);
    const auto level = thermalLevelFromRawValue(text);
    if (!level) throw json::DecodingError("Cannot initialize ThermalLevel from invalid String value " + text);
    return *level;
}

} // namespace lumivale
