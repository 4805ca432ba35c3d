#include "LumivaleCore/SessionLogEntryCoding.h"

#include "LumivaleCore/SessionEndReasonCoding.h"
#include "LumivaleCore/ThermalLevelCoding.h"
#include "Platform/JSONCoding/StringEnumCoding.h"

namespace lumivale {

json::Value toJSON(const SessionLogEntry& entry, json::DateCoding dates) {
    json::Value object{{"start", json::encodeDate(entry.start.secondsSince1970, dates)},
                       {"end", json::encodeDate(entry.end.secondsSince1970, dates)},
                       {"mode", rawValue(entry.mode)},
                       {"endReason", toJSON(entry.endReason)},
                       {"peakThermal", rawValue(entry.peakThermal)}};
    if (entry.minBatteryPercent) object["minBatteryPercent"] = *entry.minBatteryPercent;
    return object;
}

SessionLogEntry sessionLogEntryFromJSON(const json::Value& value, json::DateCoding dates) {
    const json::ObjectReader reader(value, "SessionLogEntry");
    const auto mode = json::decodeEnum(reader.required("mode"), sessionModeKindTexts, "SessionModeKind", "mode");
    SessionLogEntry entry{Date{json::decodeDate(reader.required("start"), dates, "start")},
                          Date{json::decodeDate(reader.required("end"), dates, "end")},
                          mode,
                          sessionEndReasonFromJSON(reader.required("endReason")),
                          std::nullopt,
                          decodeThermalLevel(reader.required("peakThermal"), "peakThermal")};
    if (const auto* percent = reader.find("minBatteryPercent"))
        entry.minBatteryPercent = json::asInt64(*percent, "minBatteryPercent");
    return entry;
}

} // namespace lumivale
