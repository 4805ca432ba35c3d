// Why the helper dropped every lease: the battery drains at or below the emergency floor, or the
// machine is at its thermal cutoff.
#pragma once

#include "Platform/JSONCoding/StringEnum.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace lumivale {

enum class EmergencyCause { batteryFloor, thermal };

inline constexpr std::array<EnumText<EmergencyCause>, 2> emergencyCauseTexts{{
    {EmergencyCause::batteryFloor, "batteryFloor"},
    {EmergencyCause::thermal, "thermal"},
}};
static_assert(namesEveryCase(emergencyCauseTexts, EmergencyCause::batteryFloor, EmergencyCause::thermal));

constexpr std::string_view rawValue(EmergencyCause cause) { return enumText(emergencyCauseTexts, cause); }

constexpr std::optional<EmergencyCause> emergencyCauseFromRawValue(std::string_view text) {
    return enumFromText(emergencyCauseTexts, text);
}

} // namespace lumivale
