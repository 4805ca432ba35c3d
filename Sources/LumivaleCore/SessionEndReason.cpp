#include "LumivaleCore/SessionEndReason.h"

#include "LumivaleCore/VariantCase.h"

#include <algorithm>

namespace lumivale {

bool SessionEndReason::isSafetyStop() const {
    return !(std::holds_alternative<UserStopped>(value) || std::holds_alternative<TimerElapsed>(value) ||
             std::holds_alternative<AutoIdle>(value) || std::holds_alternative<CommandFinished>(value));
}

json::Value SessionEndReason::toJSON() const {
    json::Value payload = json::Value::object();
    if (const auto* floor = std::get_if<BatteryFloor>(&value)) payload["_0"] = floor->percent;
    else if (const auto* thermal = std::get_if<Thermal>(&value)) payload["_0"] = rawValue(thermal->level);
    else if (const auto* command = std::get_if<CommandFinished>(&value)) payload["exitCode"] = command->exitCode;
    else if (const auto* failure = std::get_if<Error>(&value)) payload["_0"] = failure->message;
    return json::encodeCase(id(), std::move(payload));
}

SessionEndReason SessionEndReason::fromJSON(const json::Value& value) {
    const auto member = json::decodeCase(value, caseNames, "SessionEndReason");
    const json::ObjectReader payload(*member.payload, member.name);
    const auto index =
        static_cast<std::size_t>(std::find(caseNames.begin(), caseNames.end(), member.name) - caseNames.begin());
    SessionEndReason reason{alternativeAt<decltype(SessionEndReason::value)>(index)};
    std::visit(Overloaded{
                   [&](BatteryFloor& floor) { floor.percent = json::asInt64(payload.required("_0"), "_0"); },
                   [&](Thermal& thermal) { thermal.level = decodeThermalLevel(payload.required("_0"), "_0"); },
                   [&](CommandFinished& command) {
                       command.exitCode = json::asInt32(payload.required("exitCode"), "exitCode");
                   },
                   [&](Error& failure) { failure.message = json::asString(payload.required("_0"), "_0"); },
                   [](auto&) {},
               },
               reason.value);
    return reason;
}

} // namespace lumivale
