#include "LumivaleCore/HelperAction.h"

#include <algorithm>

namespace lumivale {

std::vector<HelperAction> HelperAction::holdSequence() { return {setSleepDisabled(true), verifySleepDisabled(true)}; }

std::vector<HelperAction> HelperAction::clearSequence() {
    return {setSleepDisabled(false), verifySleepDisabled(false)};
}

std::vector<HelperAction> HelperAction::sleepSequence() { return {verifySleepDisabled(false), forceSleep()}; }

std::vector<HelperAction> HelperAction::clearAndSleepSequence() {
    return {setSleepDisabled(false), verifySleepDisabled(false), forceSleep()};
}

std::string HelperAction::description() const {
    if (kind_ == Kind::forceSleep) return std::string(id());
    return std::string(id()) + (value_ ? "(true)" : "(false)");
}

json::Value HelperAction::toJSON() const {
    json::Value payload = json::Value::object();
    if (kind_ != Kind::forceSleep) payload["_0"] = value_;
    return json::encodeCase(id(), std::move(payload));
}

HelperAction HelperAction::fromJSON(const json::Value& value) {
    const auto member = json::decodeCase(value, caseNames, "HelperAction");
    const json::ObjectReader payload(*member.payload, member.name);
    const auto kind = static_cast<Kind>(std::find(caseNames.begin(), caseNames.end(), member.name) - caseNames.begin());
    if (kind == Kind::forceSleep) return forceSleep();
    return HelperAction(kind, json::asBool(payload.required("_0"), "_0"));
}

} // namespace lumivale
