#include "LumivaleCore/PowerSnapshotCoding.h"

#include "LumivaleCore/ThermalLevelCoding.h"

namespace lumivale {

namespace {

template <class T> void putIfPresent(json::Value& object, const char* key, const std::optional<T>& value) {
    if (value) object[key] = *value;
}

std::optional<bool> optionalBool(const json::ObjectReader& reader, const char* key) {
    if (const auto* value = reader.find(key)) return json::asBool(*value, key);
    return std::nullopt;
}

} // namespace

json::Value toJSON(const PowerSnapshot& snapshot) {
    json::Value object = json::Value::object();
    putIfPresent(object, "batteryPercent", snapshot.batteryPercent);
    object["isOnAC"] = snapshot.isOnAC;
    object["hasBattery"] = snapshot.hasBattery;
    putIfPresent(object, "lidClosed", snapshot.lidClosed);
    putIfPresent(object, "clamshellCausesSleep", snapshot.clamshellCausesSleep);
    object["sleepDisabled"] = snapshot.sleepDisabled;
    putIfPresent(object, "isCharging", snapshot.isCharging);
    putIfPresent(object, "isDischarging", snapshot.isDischarging);
    object["thermal"] = rawValue(snapshot.thermal);
    return object;
}

PowerSnapshot powerSnapshotFromJSON(const json::Value& value) {
    const json::ObjectReader reader(value, "PowerSnapshot");
    PowerSnapshot snapshot;
    if (const auto* percent = reader.find("batteryPercent"))
        snapshot.batteryPercent = json::asInt64(*percent, "batteryPercent");
    snapshot.isOnAC = json::asBool(reader.required("isOnAC"), "isOnAC");
    snapshot.hasBattery = json::asBool(reader.required("hasBattery"), "hasBattery");
    snapshot.lidClosed = optionalBool(reader, "lidClosed");
    snapshot.clamshellCausesSleep = optionalBool(reader, "clamshellCausesSleep");
    snapshot.sleepDisabled = json::asBool(reader.required("sleepDisabled"), "sleepDisabled");
    snapshot.isCharging = optionalBool(reader, "isCharging");
    snapshot.isDischarging = optionalBool(reader, "isDischarging");
    snapshot.thermal = decodeThermalLevel(reader.required("thermal"), "thermal");
    return snapshot;
}

} // namespace lumivale
