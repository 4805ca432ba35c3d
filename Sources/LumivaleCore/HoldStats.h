// What was measured during the current hold, and the current run of draining readings without a
// battery percentage.
#pragma once

#include "LumivaleCore/Date.h"
#include "LumivaleCore/ThermalLevel.h"

#include <cstdint>
#include <optional>

namespace lumivale {

struct HoldStats {
    // Lowest percentage read during the hold, from a machine that has a battery and reports one.
    std::optional<std::int64_t> minBatteryPercent;
    ThermalLevel peakThermal = ThermalLevel::nominal;

    friend bool operator==(const HoldStats&, const HoldStats&) = default;
};

struct BatteryUnknownStreak {
    Date since;                // the first reading of the run
    std::int64_t readings = 1; // consecutive readings in the run

    friend bool operator==(const BatteryUnknownStreak&, const BatteryUnknownStreak&) = default;
};

} // namespace lumivale
