#include "LumivaleCore/AgentActivityCoding.h"

#include "Platform/JSONCoding/StringEnumCoding.h"

namespace lumivale {

json::Value toJSON(const AgentActivity& activity, json::DateCoding dates) {
    json::Value object{{"agent", activity.agent},
                       {"sessionID", activity.sessionID},
                       {"state", rawValue(activity.state)},
                       {"lastEvent", json::encodeDate(activity.lastEvent.secondsSince1970, dates)},
                       {"firstSeen", json::encodeDate(activity.firstSeen.secondsSince1970, dates)}};
    if (activity.cwd) object["cwd"] = *activity.cwd;
    return object;
}

AgentActivity agentActivityFromJSON(const json::Value& value, json::DateCoding dates) {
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
