// What was measured during the current hold, and the current run of draining readings without a
// battery percentage.
#pragma once

#include "LumivaleCore/Date.h"
#include "LumivaleCore/ThermalLevel.h"
#include "Platform/JSONCoding/JSONRecord.h"

#include <cstdint>
#include <optional>

namespace lumivale {

struct HoldStats {
    // Lowest percentage read during the hold, from a machine that has a battery and reports one.
    std::optional<std::int64_t> minBatteryPercent;
    ThermalLevel peakThermal = ThermalLevel::nominal;

    json::Value toJSON() const;
    static HoldStats fromJSON(const json::Value& value); // throws json::DecodingError

    friend bool operator==(const HoldStats&, const HoldStats&) = default;
};

struct BatteryUnknownStreak {
    Date since;                // the first reading of the run
    std::int64_t readings = 1; // consecutive readings in the run

    json::Value toJSON(json::DateCoding dates) const;
    static BatteryUnknownStreak fromJSON(const json::Value& value, json::DateCoding dates);

    friend bool operator==(const BatteryUnknownStreak&, const BatteryUnknownStreak&) = default;
};

} // namespace lumivale
