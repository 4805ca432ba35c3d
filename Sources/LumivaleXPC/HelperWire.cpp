#include "LumivaleXPC/HelperWire.h"

#include "Platform/JSONCoding/StringEnum.h"
#include "Platform/XPC/ErrorObjectCoding.h"

#include <array>

namespace lumivale::HelperWire {

namespace {

constexpr std::array<EnumText<HelperMethod>, 8> selectors = {{
    {HelperMethod::protocolVersion, "protocolVersionWithReply:"},
    {HelperMethod::acquireLease, "acquireLeaseWithClientID:ttl:reason:reply:"},
    {HelperMethod::renewLease, "renewLeaseWithClientID:ttl:reply:"},
    {HelperMethod::releaseLease, "releaseLeaseWithClientID:forceSleepIfLidClosed:reply:"},
    {HelperMethod::releaseLeaseWithDisplayHint,
     "releaseLeaseWithClientID:forceSleepIfLidClosed:externalDisplayConnected:reply:"},
    {HelperMethod::status, "statusWithReply:"},
    {HelperMethod::setEmergencyFloor, "setEmergencyFloorWithPercent:reply:"},
    {HelperMethod::sleepNow, "sleepNowWithReply:"},
}};
static_assert(namesEveryCase(selectors, HelperMethod::protocolVersion, HelperMethod::sleepNow));

std::optional<xpc::ErrorObject> optionalError(const json::ObjectReader& reader) {
    if (const auto* error = reader.find("error")) return xpc::decodeErrorObject(*error);
    return std::nullopt;
}

} // namespace

std::string_view selector(HelperMethod method) { return enumText(selectors, method); }
std::optional<HelperMethod> method(std::string_view selector) { return enumFromText(selectors, selector); }

json::Value acquireLeaseArgs(std::string_view clientID, double ttl, std::string_view reason) {
    json::Value args = json::Value::object();
    args["clientID"] = std::string(clientID);
    args["ttl"] = json::finiteNumber(ttl, "ttl");
    args["reason"] = std::string(reason);
    return args;
}

json::Value renewLeaseArgs(std::string_view clientID, double ttl) {
    json::Value args = json::Value::object();
    args["clientID"] = std::string(clientID);
    args["ttl"] = json::finiteNumber(ttl, "ttl");
    return args;
}

json::Value releaseLeaseArgs(std::string_view clientID, bool forceSleepIfLidClosed) {
    json::Value args = json::Value::object();
    args["clientID"] = std::string(clientID);
    args["forceSleepIfLidClosed"] = forceSleepIfLidClosed;
    return args;
}

json::Value releaseLeaseArgs(std::string_view clientID, bool forceSleepIfLidClosed, bool externalDisplayConnected) {
    json::Value args = releaseLeaseArgs(clientID, forceSleepIfLidClosed);
    args["externalDisplayConnected"] = externalDisplayConnected;
    return args;
}

json::Value setEmergencyFloorArgs(std::int64_t percent) {
    json::Value args = json::Value::object();
    args["percent"] = percent;
    return args;
}

json::Value noArgs() { return json::Value::object(); }

json::Value encodeVersionReply(std::int64_t version) {
    json::Value reply = json::Value::object();
    reply["version"] = version;
    return reply;
}

json::Value encodeSuccessReply(bool ok, const std::optional<xpc::ErrorObject>& error) {
    json::Value reply = json::Value::object();
    reply["ok"] = ok;
    if (error) reply["error"] = xpc::encodeErrorObject(*error);
    return reply;
}

json::Value encodeDataReply(const std::optional<std::string>& data, const std::optional<xpc::ErrorObject>& error) {
    json::Value reply = json::Value::object();
    if (data) reply["data"] = *data;
    if (error) reply["error"] = xpc::encodeErrorObject(*error);
    return reply;
}

std::int64_t decodeVersionReply(const json::Value& reply) {
    const json::ObjectReader reader(reply, "version reply");
    return json::asInt64(reader.required("version"), "version");
}

SuccessReply decodeSuccessReply(const json::Value& reply) {
    const json::ObjectReader reader(reply, "reply");
    return SuccessReply{json::asBool(reader.required("ok"), "ok"), optionalError(reader)};
}

DataReply decodeDataReply(const json::Value& reply) {
    const json::ObjectReader reader(reply, "status reply");
    DataReply decoded;
    if (const auto* data = reader.find("data")) decoded.data = json::asString(*data, "data");
    decoded.error = optionalError(reader);
    return decoded;
}

} // namespace lumivale::HelperWire
