#include "LumivaleXPC/HelperStatus.h"

#include "LumivaleXPC/HelperError.h"
#include "Platform/JSONCoding/JSONRecord.h"

namespace lumivale {

namespace {

constexpr auto dateCoding = json::DateCoding::secondsSince1970;

json::Value optionalBool(const std::optional<bool>& value) {
    return value ? json::Value(*value) : json::Value(nullptr);
}

json::Value encodeLease(const HelperStatus::LeaseInfo& lease) {
    json::Value object = json::Value::object();
    object["clientID"] = lease.clientID;
    object["expiresAt"] = json::encodeDate(lease.expiresAt.secondsSince1970, dateCoding);
    if (lease.pid) object["pid"] = *lease.pid;
    object["reason"] = lease.reason;
    return object;
}

json::Value encodeLastAction(const HelperStatus::LastAction& action) {
    json::Value object = json::Value::object();
    object["at"] = json::encodeDate(action.at.secondsSince1970, dateCoding);
    if (action.detail) object["detail"] = *action.detail;
    object["kind"] = action.kind;
    object["succeeded"] = action.succeeded;
    return object;
}

HelperStatus::LeaseInfo decodeLease(const json::Value& value) {
    const json::ObjectReader reader(value, "LeaseInfo");
    HelperStatus::LeaseInfo lease;
    lease.clientID = json::asString(reader.required("clientID"), "clientID");
    lease.reason = json::asString(reader.required("reason"), "reason");
    lease.expiresAt = Date{json::decodeDate(reader.required("expiresAt"), dateCoding, "expiresAt")};
    if (const auto* pid = reader.find("pid")) lease.pid = json::asInt32(*pid, "pid");
    return lease;
}

HelperStatus::LastAction decodeLastAction(const json::Value& value) {
    const json::ObjectReader reader(value, "LastAction");
    HelperStatus::LastAction action;
    action.kind = json::asString(reader.required("kind"), "kind");
    action.at = Date{json::decodeDate(reader.required("at"), dateCoding, "at")};
    action.succeeded = json::asBool(reader.required("succeeded"), "succeeded");
    if (const auto* detail = reader.find("detail")) action.detail = json::asString(*detail, "detail");
    return action;
}

} // namespace

std::string HelperStatus::encoded() const {
    json::Value object = json::Value::object();
    object["clamshellCausesSleep"] = optionalBool(clamshellCausesSleep);
    object["emergencyActive"] = emergencyActive;
    object["emergencyFloorPercent"] = emergencyFloorPercent;
    object["helperVersion"] = helperVersion;
    object["lastAction"] = lastAction ? encodeLastAction(*lastAction) : json::Value(nullptr);
    object["leases"] = json::Value::array();
    for (const auto& lease : leases) object["leases"].push_back(encodeLease(lease));
    object["lidClosed"] = optionalBool(lidClosed);
    object["protocolVersion"] = protocolVersion;
    object["sleepDisabled"] = sleepDisabled;
    return json::writeCompact(object);
}

HelperStatus HelperStatus::decode(std::string_view data) {
    try {
        const json::Value value = json::parse(data);
        const json::ObjectReader reader(value, "HelperStatus");
        HelperStatus status;
        status.helperVersion = json::asString(reader.required("helperVersion"), "helperVersion");
        status.protocolVersion = json::asInt64(reader.required("protocolVersion"), "protocolVersion");
        status.sleepDisabled = json::asBool(reader.required("sleepDisabled"), "sleepDisabled");
        if (const auto* lid = reader.find("lidClosed")) status.lidClosed = json::asBool(*lid, "lidClosed");
        if (const auto* clamshell = reader.find("clamshellCausesSleep"))
            status.clamshellCausesSleep = json::asBool(*clamshell, "clamshellCausesSleep");
        const json::Value& leases = reader.required("leases");
        if (!leases.is_array())
            throw json::DecodingError("Expected to decode Array<LeaseInfo> but found " +
                                      std::string(leases.type_name()) + " at \"leases\".");
        for (const auto& lease : leases) status.leases.push_back(decodeLease(lease));
        if (const auto* action = reader.find("lastAction")) status.lastAction = decodeLastAction(*action);
        status.emergencyFloorPercent = json::asInt64(reader.required("emergencyFloorPercent"), "emergencyFloorPercent");
        status.emergencyActive = json::asBool(reader.required("emergencyActive"), "emergencyActive");
        return status;
    } catch (const json::DecodingError& error) {
        throw HelperError(HelperErrorCode::internalError, std::string("Malformed HelperStatus: ") + error.what());
    }
}

} // namespace lumivale
