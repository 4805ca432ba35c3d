// The four-step thermal scale shared by the application and the helper.
#pragma once

#include "Platform/JSONCoding/StringEnum.h"

#include <array>
#include <optional>
#include <string_view>

namespace lumivale {

// Ordered by declaration: nominal < fair < serious < critical.
enum class ThermalLevel { nominal, fair, serious, critical };

inline constexpr std::array<EnumText<ThermalLevel>, 4> thermalLevelTexts{{
    {ThermalLevel::nominal, "nominal"},
    {ThermalLevel::fair, "fair"},
    {ThermalLevel::serious, "serious"},
    {ThermalLevel::critical, "critical"},
}};
static_assert(namesEveryCase(thermalLevelTexts, ThermalLevel::nominal, ThermalLevel::critical));

inline constexpr std::array<ThermalLevel, 4> allThermalLevels{ThermalLevel::nominal, ThermalLevel::fair,
                                                              ThermalLevel::serious, ThermalLevel::critical};

constexpr std::string_view rawValue(ThermalLevel level) { return enumText(thermalLevelTexts, level); }

// Exactly the four raw texts, case-sensitive.
constexpr std::optional<ThermalLevel> thermalLevelFromRawValue(std::string_view text) {
    return enumFromText(thermalLevelTexts, text);
}

// The operating system's integer thermal state: 0, 1, 2 are nominal, fair, serious; anything else is critical.
constexpr ThermalLevel thermalLevelFromProcessInfo(long long processInfoRawValue) {
    switch (processInfoRawValue) {
    case 0:
        return ThermalLevel::nominal;
    case 1:
        return ThermalLevel::fair;
    case 2:
        return ThermalLevel::serious;
    default:
        return ThermalLevel::critical;
    }
}

} // namespace lumivale
