#include "LumivaleCore/AgentActivity.h"

#include "Platform/JSONCoding/StringEnumCoding.h"

namespace lumivale {

json::Value AgentActivity::toJSON(json::DateCoding dates) const {
    json::Value object{{"agent", agent},
                       {"sessionID", sessionID},
                       {"state", rawValue(state)},
                       {"lastEvent", json::encodeDate(lastEvent.secondsSince1970, dates)},
                       {"firstSeen", json::encodeDate(firstSeen.secondsSince1970, dates)}};
    if (cwd) object["cwd"] = *cwd;
    return object;
}

AgentActivity AgentActivity::fromJSON(const json::Value& value, json::DateCoding dates) {
    const json::ObjectReader reader(value, "AgentActivity");
    const auto state = json::decodeEnum(reader.required("state"), agentStateTexts, "AgentState", "state");
    AgentActivity activity{json::asString(reader.required("agent"), "agent"),
                           json::asString(reader.required("sessionID"), "sessionID"),
                           std::nullopt,
                           state,
                           Date{json::decodeDate(reader.required("lastEvent"), dates, "lastEvent")},
                           Date{json::decodeDate(reader.required("firstSeen"), dates, "firstSeen")}};
    if (const auto* cwd = reader.find("cwd")) activity.cwd = json::asString(*cwd, "cwd");
    return activity;
}

} // namespace lumivale
