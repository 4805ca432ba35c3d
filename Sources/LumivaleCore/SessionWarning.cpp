#include "LumivaleCore/SessionWarning.h"

#include "LumivaleCore/VariantCase.h"

#include <algorithm>

namespace lumivale {

json::Value SessionWarning::toJSON() const {
    json::Value payload = json::Value::object();
    std::visit(
        Overloaded{
            [&](const BatteryApproachingFloor& battery) {
                payload["percent"] = battery.percent;
                payload["floor"] = battery.floor;
            },
            [&](const ThermalElevated& thermal) { payload["_0"] = rawValue(thermal.level); },
            [&](const EndingSoon& ending) { payload["remaining"] = json::finiteNumber(ending.remaining, "remaining"); },
            [](const BatteryUnknown&) {},
        },
        value);
    return json::encodeCase(id(), std::move(payload));
}

SessionWarning SessionWarning::fromJSON(const json::Value& value) {
    const auto member = json::decodeCase(value, caseNames, "SessionWarning");
    const json::ObjectReader payload(*member.payload, member.name);
    const auto index =
        static_cast<std::size_t>(std::find(caseNames.begin(), caseNames.end(), member.name) - caseNames.begin());
    SessionWarning warning{alternativeAt<decltype(SessionWarning::value)>(index)};
    std::visit(
        Overloaded{
            [&](BatteryApproachingFloor& battery) {
                battery.percent = json::asInt64(payload.required("percent"), "percent");
                battery.floor = json::asInt64(payload.required("floor"), "floor");
            },
            [&](ThermalElevated& thermal) { thermal.level = decodeThermalLevel(payload.required("_0"), "_0"); },
            [&](EndingSoon& ending) { ending.remaining = json::asDouble(payload.required("remaining"), "remaining"); },
            [](BatteryUnknown&) {},
        },
        warning.value);
    return warning;
}

} // namespace lumivale
