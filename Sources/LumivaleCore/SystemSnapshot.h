// One reading of the machine as the application's decision core sees it.
#pragma once

#include "LumivaleCore/Date.h"
#include "LumivaleCore/ThermalLevel.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>

namespace lumivale {

struct SystemSnapshot {
    std::optional<std::int64_t> batteryPercent; // absent when unknown or without a battery
    bool isOnAC = false;
    bool isLowPowerMode = false;
    ThermalLevel thermal = ThermalLevel::nominal;
    std::optional<bool> lidClosed;
    bool hasBattery = false;
    std::set<std::string> runningProcesses; // the watched names found running
    Date timestamp;
    std::optional<bool> isCharging;
    std::optional<bool> isDischarging; // as BatteryFlow decides; absent when unknown

    // A battery drains on battery power, or on AC when it is known to discharge.
    bool isBatteryDraining() const { return hasBattery && (!isOnAC || isDischarging.value_or(false)); }
    bool isOnBatteryPower() const { return hasBattery && !isOnAC; }

    friend bool operator==(const SystemSnapshot&, const SystemSnapshot&) = default;
};

} // namespace lumivale
