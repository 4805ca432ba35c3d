#include "LumivaleIntegrations/AppStateReportCoding.h"

#include "LumivaleCore/AgentActivityCoding.h"

namespace lumivale {

namespace {

constexpr auto dates = json::DateCoding::iso8601;

json::Value stringArray(const std::vector<std::string>& strings) {
    json::Value array = json::Value::array();
    for (const auto& text : strings) array.push_back(text);
    return array;
}

} // namespace

json::Value toJSON(const AppStateReport& report) {
    json::Value object{{"pid", report.pid},
                       {"updatedAt", json::encodeDate(report.updatedAt.secondsSince1970, dates)},
                       {"status", report.status},
                       {"holdingLease", report.holdingLease},
                       {"watchedProcessesRunning", stringArray(report.watchedProcessesRunning)},
                       {"hookIntegratedAgents", stringArray(report.hookIntegratedAgents)}};
    if (report.mode) object["mode"] = *report.mode;
    if (report.endReason) object["endReason"] = *report.endReason;
    if (report.holdingSince) object["holdingSince"] = json::encodeDate(report.holdingSince->secondsSince1970, dates);
    if (report.remaining) object["remaining"] = json::finiteNumber(*report.remaining, "remaining");
    json::Value agentArray = json::Value::array();
    for (const auto& agent : report.agents) agentArray.push_back(toJSON(agent, dates));
    object["agents"] = std::move(agentArray);
    return object;
}

AppStateReport appStateReportFromJSON(const json::Value& value) {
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
    for (const auto& agent : agents) report.agents.push_back(agentActivityFromJSON(agent, dates));
    return report;
}

} // namespace lumivale
