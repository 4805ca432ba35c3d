#include "LumivaleCore/PowerSnapshot.h"

#include <type_traits>

namespace lumivale {

namespace {

std::string text(bool value) { return value ? "true" : "false"; }

template <class T> std::string text(const std::optional<T>& value) {
    if (!value) return "absent";
    if constexpr (std::is_same_v<T, bool>) return text(*value);
    else return std::to_string(*value);
}

} // namespace

std::string PowerSnapshot::description() const {
    return "PowerSnapshot(batteryPercent: " + text(batteryPercent) + ", isOnAC: " + text(isOnAC) +
           ", hasBattery: " + text(hasBattery) + ", lidClosed: " + text(lidClosed) +
           ", clamshellCausesSleep: " + text(clamshellCausesSleep) + ", sleepDisabled: " + text(sleepDisabled) +
           ", isCharging: " + text(isCharging) + ", isDischarging: " + text(isDischarging) +
           ", thermal: " + std::string(rawValue(thermal)) + ")";
}

} // namespace lumivale
