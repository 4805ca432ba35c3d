#include "LumivaleCore/SessionWarningCoding.h"

#include "LumivaleCore/ThermalLevelCoding.h"
#include "LumivaleCore/VariantCase.h"

#include <algorithm>

namespace lumivale {

json::Value toJSON(const SessionWarning& warning) {
    using Warning = SessionWarning;
    json::Value payload = json::Value::object();
    std::visit(Overloaded{
                   [&](const Warning::BatteryApproachingFloor& battery) {
                       payload["percent"] = battery.percent;
                       payload["floor"] = battery.floor;
                   },
                   [&](const Warning::ThermalElevated& thermal) { payload["_0"] = rawValue(thermal.level); },
                   [&](const Warning::EndingSoon& ending) {
                       payload["remaining"] = json::finiteNumber(ending.remaining, "remaining");
                   },
                   [](const Warning::BatteryUnknown&) {},
               },
               warning.value);
    return json::encodeCase(warning.id(), std::move(payload));
}

SessionWarning sessionWarningFromJSON(const json::Value& value) {
    using Warning = SessionWarning;
    const auto& caseNames = Warning::caseNames;
    const auto member = json::decodeCase(value, caseNames, "SessionWarning");
    const json::ObjectReader payload(*member.payload, member.name);
    const auto index =
        static_cast<std::size_t>(std::find(caseNames.begin(), caseNames.end(), member.name) - caseNames.begin());
    Warning warning{alternativeAt<decltype(Warning::value)>(index)};
    std::visit(Overloaded{
                   [&](Warning::BatteryApproachingFloor& battery) {
                       battery.percent = json::asInt64(payload.required("percent"), "percent");
                       battery.floor = json::asInt64(payload.required("floor"), "floor");
                   },
                   [&](Warning::ThermalElevated& thermal) {
                       thermal.level = decodeThermalLevel(payload.required("_0"), "_0");
                   },
                   [&](Warning::EndingSoon& ending) {
                       ending.remaining = json::asDouble(payload.required("remaining"), "remaining");
                   },
                   [](Warning::BatteryUnknown&) {},
               },
               warning.value);
    return warning;
}

} // namespace lumivale
