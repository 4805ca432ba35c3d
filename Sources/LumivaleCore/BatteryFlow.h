// Whether the battery is discharging, inferred from raw power-source readings. The helper's power
// adapter and the application's snapshot reader both use it, so both judge alike.
#pragma once

#include <cstdint>
#include <optional>

namespace lumivale::BatteryFlow {

// On battery power: always discharging. On AC: not while charging; otherwise the sign of a known
// current; otherwise a time to empty of 1 to 65534 minutes proves discharging; otherwise unknown.
constexpr std::optional<bool> isDischarging(bool onAC, std::optional<bool> isCharging,
                                            std::optional<std::int64_t> currentMilliamps,
                                            std::optional<std::int64_t> timeToEmptyMinutes) {
    if (!onAC) return true;
    if (isCharging.value_or(false)) return false;
    if (currentMilliamps) return *currentMilliamps < 0;
    if (timeToEmptyMinutes && *timeToEmptyMinutes >= 1 && *timeToEmptyMinutes <= 65534) return true;
    return std::nullopt;
}

} // namespace lumivale::BatteryFlow
