#include "LumivaleCore/SystemSnapshot.h"

#include "LumivaleCore/ThermalLevelCoding.h"

namespace lumivale {

json::Value SystemSnapshot::toJSON(json::DateCoding dates) const {
    json::Value object{{"isOnAC", isOnAC},
                       {"isLowPowerMode", isLowPowerMode},
                       {"thermal", rawValue(thermal)},
                       {"hasBattery", hasBattery},
                       {"runningProcesses", runningProcesses},
                       {"timestamp", json::encodeDate(timestamp.secondsSince1970, dates)}};
    if (batteryPercent) object["batteryPercent"] = *batteryPercent;
    if (lidClosed) object["lidClosed"] = *lidClosed;
    if (isCharging) object["isCharging"] = *isCharging;
    if (isDischarging) object["isDischarging"] = *isDischarging;
    return object;
}

SystemSnapshot SystemSnapshot::fromJSON(const json::Value& value, json::DateCoding dates) {
    const json::ObjectReader reader(value, "SystemSnapshot");
    auto optionalBool = [&](std::string_view key) -> std::optional<bool> {
        if (const auto* member = reader.find(key)) return json::asBool(*member, key);
        return std::nullopt;
    };
    SystemSnapshot snapshot;
    if (const auto* percent = reader.find("batteryPercent"))
        snapshot.batteryPercent = json::asInt64(*percent, "batteryPercent");
    snapshot.isOnAC = json::asBool(reader.required("isOnAC"), "isOnAC");
    snapshot.isLowPowerMode = json::asBool(reader.required("isLowPowerMode"), "isLowPowerMode");
    snapshot.thermal = decodeThermalLevel(reader.required("thermal"), "thermal");
    snapshot.lidClosed = optionalBool("lidClosed");
    snapshot.hasBattery = json::asBool(reader.required("hasBattery"), "hasBattery");
    for (auto& name : json::asStringArray(reader.required("runningProcesses"), "runningProcesses"))
        snapshot.runningProcesses.insert(std::move(name));
    snapshot.timestamp = Date{json::decodeDate(reader.required("timestamp"), dates, "timestamp")};
    snapshot.isCharging = optionalBool("isCharging");
    snapshot.isDischarging = optionalBool("isDischarging");
    return snapshot;
}

} // namespace lumivale
