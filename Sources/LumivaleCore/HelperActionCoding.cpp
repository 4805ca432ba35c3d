/*
 * Writes a step as its case name around a payload and reads it back, both directions drawing on
 * HelperAction::caseNames.
 */
#include "LumivaleCore/HelperActionCoding.h"

#include <algorithm>

namespace lumivale {

json::Value toJSON(HelperAction action) {
    json::Value payload = json::Value::object();
    if (action.kind() != HelperAction::Kind::forceSleep) payload["_0"] = action.value();
    return json::encodeCase(action.id(), std::move(payload));
}

HelperAction helperActionFromJSON(const json::Value& value) {
    const auto& caseNames = HelperAction::caseNames;
    const auto member = json::decodeCase(value, caseNames, "HelperAction");
    const json::ObjectReader payload(*member.payload, member.name);
    // The names stand in declaration order, so a position converts straight to the enumerator:
    // "forceSleep" is at index 2, Kind::forceSleep.
    const auto kind =
        static_cast<HelperAction::Kind>(std::find(caseNames.begin(), caseNames.end(), member.name) - caseNames.begin());
    // Called only from the two cases that carry a value, because a forceSleep payload is written
    // without "_0".
    const auto flag = [&] { return json::asBool(payload.required("_0"), "_0"); };
    switch (kind) {
    case HelperAction::Kind::setSleepDisabled:
        return HelperAction::setSleepDisabled(flag());
    case HelperAction::Kind::verifySleepDisabled:
        return HelperAction::verifySleepDisabled(flag());
    case HelperAction::Kind::forceSleep:
        break;
    }
    return HelperAction::forceSleep();
}

} // namespace lumivale
