#include "LumivaleCore/HoldStatsCoding.h"

#include "LumivaleCore/ThermalLevelCoding.h"

namespace lumivale {

json::Value toJSON(const HoldStats& stats) {
    json::Value object{{"peakThermal", rawValue(stats.peakThermal)}};
    if (stats.minBatteryPercent) object["minBatteryPercent"] = *stats.minBatteryPercent;
    return object;
}

HoldStats holdStatsFromJSON(const json::Value& value) {
    const json::ObjectReader reader(value, "HoldStats");
    HoldStats stats{std::nullopt, decodeThermalLevel(reader.required("peakThermal"), "peakThermal")};
    if (const auto* percent = reader.find("minBatteryPercent"))
        stats.minBatteryPercent = json::asInt64(*percent, "minBatteryPercent");
    return stats;
}

json::Value toJSON(const BatteryUnknownStreak& streak, json::DateCoding dates) {
    return {{"since", json::encodeDate(streak.since.secondsSince1970, dates)}, {"readings", streak.readings}};
}

BatteryUnknownStreak batteryUnknownStreakFromJSON(const json::Value& value, json::DateCoding dates) {
    const json::ObjectReader reader(value, "BatteryUnknownStreak");
    return {Date{json::decodeDate(reader.required("since"), dates, "since")},
            json::asInt64(reader.required("readings"), "readings")};
}

} // namespace lumivale
