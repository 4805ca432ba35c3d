#include "LumivaleCore/PowerSnapshot.h"

#include "LumivaleCore/ThermalLevelCoding.h"

namespace lumivale {

namespace {

std::string text(bool value) { return value ? "true" : "false"; }

template <class T> std::string text(const std::optional<T>& value) {
    if (!value) return "absent";
    if constexpr (std::is_same_v<T, bool>) return text(*value);
    else return std::to_string(*value);
}

template <class T> void putIfPresent(json::Value& object, const char* key, const std::optional<T>& value) {
    if (value) object[key] = *value;
}

std::optional<bool> optionalBool(const json::ObjectReader& reader, const char* key) {
    if (const auto* value = reader.find(key)) return json::asBool(*value, key);
    return std::nullopt;
}

} // namespace

std::string PowerSnapshot::description() const {
    return "PowerSnapshot(batteryPercent: " + text(batteryPercent) + ", isOnAC: " + text(isOnAC) +
           ", hasBattery: " + text(hasBattery) + ", lidClosed: " + text(lidClosed) +
           ", clamshellCausesSleep: " + text(clamshellCausesSleep) + ", sleepDisabled: " + text(sleepDisabled) +
           ", isCharging: " + text(isCharging) + ", isDischarging: " + text(isDischarging) +
           ", thermal: " + std::string(rawValue(thermal)) + ")";
}

json::Value PowerSnapshot::toJSON() const {
    json::Value object = json::Value::object();
    putIfPresent(object, "batteryPercent", batteryPercent);
    object["isOnAC"] = isOnAC;
    object["hasBattery"] = hasBattery;
    putIfPresent(object, "lidClosed", lidClosed);
    putIfPresent(object, "clamshellCausesSleep", clamshellCausesSleep);
    object["sleepDisabled"] = sleepDisabled;
    putIfPresent(object, "isCharging", isCharging);
    putIfPresent(object, "isDischarging", isDischarging);
    object["thermal"] = rawValue(thermal);
    return object;
}

PowerSnapshot PowerSnapshot::fromJSON(const json::Value& value) {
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
