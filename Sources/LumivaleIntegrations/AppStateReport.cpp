#include "LumivaleIntegrations/AppStateReport.h"

namespace lumivale {

namespace {

constexpr auto dates = json::DateCoding::iso8601;

json::Value stringArray(const std::vector<std::string>& strings) {
    json::Value array = json::Value::array();
    for (const auto& text : strings) array.push_back(text);
    return array;
}

} // namespace

bool AppStateReport::sameContent(const AppStateReport& other) const {
    AppStateReport copy = *this;
    copy.updatedAt = other.updatedAt;
    return copy == other;
}

json::Value AppStateReport::toJSON() const {
    json::Value object{{"pid", pid},
                       {"updatedAt", json::encodeDate(updatedAt.secondsSince1970, dates)},
                       {"status", status},
                       {"holdingLease", holdingLease},
                       {"watchedProcessesRunning", stringArray(watchedProcessesRunning)},
                       {"hookIntegratedAgents", stringArray(hookIntegratedAgents)}};
    if (mode) object["mode"] = *mode;
    if (endReason) object["endReason"] = *endReason;
    if (holdingSince) object["holdingSince"] = json::encodeDate(holdingSince->secondsSince1970, dates);
    if (remaining) object["remaining"] = json::finiteNumber(*remaining, "remaining");
    json::Value agentArray = json::Value::array();
    for (const auto& agent : agents) agentArray.push_back(agent.toJSON(dates));
    object["agents"] = std::move(agentArray);
    return object;
}

AppStateReport AppStateReport::fromJSON(const json::Value& value) {
    const json::ObjectReader reader(value, "AppStateReport");
    AppStateReport report;
    report.pid = json::asInt32(reader.required("pid"), "pid");
    report.updatedAt = Date{json::decodeDate(reader.required("updatedAt"), dates, "updatedAt")};
    report.status = json::asString(reader.required("status"), "status");
    if (const auto* mode = reader.find("mode")) report.mode = json::asString(*mode, "mode");
    if (const auto* reason = reader.find("endReason")) report.endReason = json::asString(*reason, "endReason");
    if (const auto* since = reader.find("holdingSince"))
        report.holdingSince = Date{json::decodeDate(*since, dates, "holdingSince")};
    if (const auto* remaining = reader.find("remaining")) report.remaining = json::asDouble(*remaining, "remaining");
    report.holdingLease = json::asBool(reader.required("holdingLease"), "holdingLease");
    report.watchedProcessesRunning =
        json::asStringArray(reader.required("watchedProcessesRunning"), "watchedProcessesRunning");
    report.hookIntegratedAgents = json::asStringArray(reader.required("hookIntegratedAgents"), "hookIntegratedAgents");
    const auto& agents = reader.required("agents");
    if (!agents.is_array()) throw json::DecodingError("Expected to decode Array<AgentActivity> at \"agents\".");
    for (const auto& agent : agents) report.agents.push_back(AgentActivity::fromJSON(agent, dates));
    return report;
}

} // namespace lumivale
