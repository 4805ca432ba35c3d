#include "LumivaleCore/SystemSnapshotCoding.h"

#include "LumivaleCore/ThermalLevelCoding.h"

namespace lumivale {

json::Value toJSON(const SystemSnapshot& snapshot, json::DateCoding dates) {
    json::Value object{{"isOnAC", snapshot.isOnAC},
                       {"isLowPowerMode", snapshot.isLowPowerMode},
                       {"thermal", rawValue(snapshot.thermal)},
                       {"hasBattery", snapshot.hasBattery},
                       {"runningProcesses", snapshot.runningProcesses},
                       {"timestamp", json::encodeDate(snapshot.timestamp.secondsSince1970, dates)}};
    if (snapshot.batteryPercent) object["batteryPercent"] = *snapshot.batteryPercent;
    if (snapshot.lidClosed) object["lidClosed"] = *snapshot.lidClosed;
    if (snapshot.isCharging) object["isCharging"] = *snapshot.isCharging;
    if (snapshot.isDischarging) object["isDischarging"] = *snapshot.isDischarging;
    return object;
}

SystemSnapshot systemSnapshotFromJSON(const json::Value& value, json::DateCoding dates) {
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
