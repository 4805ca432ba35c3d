#include "LumivaleCore/SessionEndReasonCoding.h"

#include "LumivaleCore/ThermalLevelCoding.h"
#include "LumivaleCore/VariantCase.h"

#include <algorithm>

namespace lumivale {

json::Value toJSON(const SessionEndReason& reason) {
    using Reason = SessionEndReason;
    json::Value payload = json::Value::object();
    if (const auto* floor = std::get_if<Reason::BatteryFloor>(&reason.value)) payload["_0"] = floor->percent;
    else if (const auto* thermal = std::get_if<Reason::Thermal>(&reason.value))
        payload["_0"] = rawValue(thermal->level);
    else if (const auto* command = std::get_if<Reason::CommandFinished>(&reason.value))
        payload["exitCode"] = command->exitCode;
    else if (const auto* failure = std::get_if<Reason::Error>(&reason.value)) payload["_0"] = failure->message;
    return json::encodeCase(reason.id(), std::move(payload));
}

SessionEndReason sessionEndReasonFromJSON(const json::Value& value) {
    using Reason = SessionEndReason;
    const auto& caseNames = Reason::caseNames;
    const auto member = json::decodeCase(value, caseNames, "SessionEndReason");
    const json::ObjectReader payload(*member.payload, member.name);
    const auto index =
        static_cast<std::size_t>(std::find(caseNames.begin(), caseNames.end(), member.name) - caseNames.begin());
    Reason reason{alternativeAt<decltype(Reason::value)>(index)};
    std::visit(Overloaded{
                   [&](Reason::BatteryFloor& floor) { floor.percent = json::asInt64(payload.required("_0"), "_0"); },
                   [&](Reason::Thermal& thermal) { thermal.level = decodeThermalLevel(payload.required("_0"), "_0"); },
                   [&](Reason::CommandFinished& command) {
                       command.exitCode = json::asInt32(payload.required("exitCode"), "exitCode");
                   },
                   [&](Reason::Error& failure) { failure.message = json::asString(payload.required("_0"), "_0"); },
                   [](auto&) {},
               },
               reason.value);
    return reason;
}

} // namespace lumivale
