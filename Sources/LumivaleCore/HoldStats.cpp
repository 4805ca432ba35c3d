#include "LumivaleCore/HoldStats.h"

#include "LumivaleCore/ThermalLevelCoding.h"

namespace lumivale {

json::Value HoldStats::toJSON() const {
    json::Value object{{"peakThermal", rawValue(peakThermal)}};
    if (minBatteryPercent) object["minBatteryPercent"] = *minBatteryPercent;
    return object;
}

HoldStats HoldStats::fromJSON(const json::Value& value) {
    const json::ObjectReader reader(value, "HoldStats");
    HoldStats stats{std::nullopt, decodeThermalLevel(reader.required("peakThermal"), "peakThermal")};
    if (const auto* percent = reader.find("minBatteryPercent"))
        stats.minBatteryPercent = json::asInt64(*percent, "minBatteryPercent");
    return stats;
}

json::Value BatteryUnknownStreak::toJSON(json::DateCoding dates) const {
    return {{"since", json::encodeDate(since.secondsSince1970, dates)}, {"readings", readings}};
}

BatteryUnknownStreak BatteryUnknownStreak::fromJSON(const json::Value& value, json::DateCoding dates) {
    const json::ObjectReader reader(value, "BatteryUnknownStreak");
    return {Date{json::decodeDate(reader.required("since"), dates, "since")},
            json::asInt64(reader.required("readings"), "readings")};
}

} // namespace lumivale
