#include "LumivaleCore/SessionLogEntry.h"

#include "Platform/JSONCoding/StringEnumCoding.h"

namespace lumivale {

json::Value SessionLogEntry::toJSON(json::DateCoding dates) const {
    json::Value object{{"start", json::encodeDate(start.secondsSince1970, dates)},
                       {"end", json::encodeDate(end.secondsSince1970, dates)},
                       {"mode", rawValue(mode)},
                       {"endReason", endReason.toJSON()},
                       {"peakThermal", rawValue(peakThermal)}};
    if (minBatteryPercent) object["minBatteryPercent"] = *minBatteryPercent;
    return object;
}

SessionLogEntry SessionLogEntry::fromJSON(const json::Value& value, json::DateCoding dates) {
    const json::ObjectReader reader(value, "SessionLogEntry");
    const auto mode = json::decodeEnum(reader.required("mode"), sessionModeKindTexts, "SessionModeKind", "mode");
    SessionLogEntry entry{Date{json::decodeDate(reader.required("start"), dates, "start")},
                          Date{json::decodeDate(reader.required("end"), dates, "end")},
                          mode,
                          SessionEndReason::fromJSON(reader.required("endReason")),
                          std::nullopt,
                          decodeThermalLevel(reader.required("peakThermal"), "peakThermal")};
    if (const auto* percent = reader.find("minBatteryPercent"))
        entry.minBatteryPercent = json::asInt64(*percent, "minBatteryPercent");
    return entry;
}

} // namespace lumivale
