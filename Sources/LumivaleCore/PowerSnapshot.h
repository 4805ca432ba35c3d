// One reading of the machine's power state as the helper sees it. The power adapter takes a fresh
// one whenever the helper consults its engine, builds its status or re-checks a forced sleep.
#pragma once

#include "LumivaleCore/ThermalLevel.h"

#include <cstdint>
#include <optional>
#include <string>

namespace lumivale {

struct PowerSnapshot {
    std::optional<std::int64_t> batteryPercent; // absent when unknown or without a battery
    bool isOnAC = false;
    bool hasBattery = false;
    std::optional<bool> lidClosed;            // absent when the system does not report the lid
    std::optional<bool> clamshellCausesSleep; // absent when the system does not report it
    bool sleepDisabled = false;               // the adapter reports a setting it cannot read as on
    std::optional<bool> isCharging;
    std::optional<bool> isDischarging; // as BatteryFlow decides; absent when it cannot tell
    ThermalLevel thermal = ThermalLevel::nominal;

    // A battery drains on battery power, or on AC when it is known to discharge. The application's
    // SystemSnapshot judges by the same rule.
    bool isBatteryDraining() const { return hasBattery && (!isOnAC || isDischarging.value_or(false)); }

    // One line naming every field and its value in field order, for the daemon's self-test:
    // "PowerSnapshot(batteryPercent: 80, isOnAC: true, ..., lidClosed: absent, ..., thermal: nominal)".
    std::string description() const;

    friend bool operator==(const PowerSnapshot&, const PowerSnapshot&) = default;
};

} // namespace lumivale
