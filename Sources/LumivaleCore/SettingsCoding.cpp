#include "LumivaleCore/SettingsCoding.h"

#include "LumivaleCore/ThermalLevelCoding.h"

namespace lumivale {

json::Value toJSON(const Settings& settings) {
    return json::Value{
        {"batteryFloorPercent", settings.batteryFloorPercent},
        {"emergencyFloorPercent", settings.emergencyFloorPercent},
        {"thermalCutoff", rawValue(settings.thermalCutoff)},
        {"onlyOnAC", settings.onlyOnAC},
        {"stopInLowPowerMode", settings.stopInLowPowerMode},
        {"maxSessionDuration", settings.maxSessionDuration
                                   ? json::finiteNumber(*settings.maxSessionDuration, "maxSessionDuration")
                                   : json::Value(nullptr)},
        {"autoModeProcesses", settings.autoModeProcesses},
        {"autoModeGracePeriod", json::finiteNumber(settings.autoModeGracePeriod, "autoModeGracePeriod")},
        {"notifyOnEnd", settings.notifyOnEnd},
        {"hookIntegratedAgents", settings.hookIntegratedAgents},
        {"agentStaleTimeout", json::finiteNumber(settings.agentStaleTimeout, "agentStaleTimeout")},
    };
}

Settings settingsFromJSON(const json::Value& value) {
    const json::ObjectReader reader(value, "Settings");
    Settings settings;
    auto read = [&reader](std::string_view key, auto& field, auto decode) {
        if (const auto* member = reader.find(key)) field = decode(*member, key);
    };
    read("batteryFloorPercent", settings.batteryFloorPercent, json::asInt64);
    read("emergencyFloorPercent", settings.emergencyFloorPercent, json::asInt64);
    read("thermalCutoff", settings.thermalCutoff, decodeThermalLevel);
    read("onlyOnAC", settings.onlyOnAC, json::asBool);
    read("stopInLowPowerMode", settings.stopInLowPowerMode, json::asBool);
    // Unlike the other keys, an explicit null here means something: no limit.
    if (reader.contains("maxSessionDuration")) settings.maxSessionDuration.reset();
    read("maxSessionDuration", settings.maxSessionDuration, json::asDouble);
    read("autoModeProcesses", settings.autoModeProcesses, json::asStringArray);
    read("autoModeGracePeriod", settings.autoModeGracePeriod, json::asDouble);
    read("notifyOnEnd", settings.notifyOnEnd, json::asBool);
    read("hookIntegratedAgents", settings.hookIntegratedAgents, json::asStringArray);
    read("agentStaleTimeout", settings.agentStaleTimeout, json::asDouble);
    return settings;
}

} // namespace lumivale
