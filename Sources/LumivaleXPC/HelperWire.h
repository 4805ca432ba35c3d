// The wire form of the helper protocol, inside the transport's framing (Platform/XPC/XPCMessage.h:
// one compact JSON object per packet, at most 65536 bytes, keys sorted; the service greets an
// accepted client with {"accepted":true}; a request is {"args":…,"id":n,"method":…} and its reply
// {"id":n,"reply":…}).
//
// Requests, "method" is the selector, "args" holds the arguments by label:
//   protocolVersionWithReply:                  {}
//   acquireLeaseWithClientID:ttl:reason:reply: {"clientID":"app","reason":"app: timer","ttl":90.0}
//   renewLeaseWithClientID:ttl:reply:          {"clientID":"app","ttl":90.0}
//   releaseLeaseWithClientID:forceSleepIfLidClosed:reply:
//                                              {"clientID":"app","forceSleepIfLidClosed":true}
//   releaseLeaseWithClientID:forceSleepIfLidClosed:externalDisplayConnected:reply:
//                                              {"clientID":"app","externalDisplayConnected":false,
//                                               "forceSleepIfLidClosed":true}
//   statusWithReply:                           {}
//   setEmergencyFloorWithPercent:reply:        {"percent":8}
//   sleepNowWithReply:                         {}
// clientID and reason are strings, ttl any JSON number (seconds), the flags true or false, percent
// an integer.
//
// Replies:
//   protocol version:      {"version":4}
//   status:                {"data":"<the HelperStatus JSON as a string>"}  or  {"error":E}
//   every other request:   {"ok":true}  or  {"error":E,"ok":false}
// E is an error object {"code":3,"description":"…","domain":"<bundle id>.helper.error"}, without
// "description" when the HelperError has no message. A reply field that is missing or null counts
// as absent; a reply of the wrong shape fails the request with replyInvalid.
//
// A request with an unknown method or arguments of the wrong type ends the connection.
#pragma once

#include "Platform/JSONCoding/JSONRecord.h"
#include "Platform/XPC/ErrorObject.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumivale {

enum class HelperMethod {
    protocolVersion,
    acquireLease,
    renewLease,
    releaseLease,
    releaseLeaseWithDisplayHint,
    status,
    setEmergencyFloor,
    sleepNow,
};

namespace HelperWire {

std::string_view selector(HelperMethod method);
std::optional<HelperMethod> method(std::string_view selector);

// --- Request arguments (client side) ---
json::Value acquireLeaseArgs(std::string_view clientID, double ttl, std::string_view reason);
json::Value renewLeaseArgs(std::string_view clientID, double ttl);
json::Value releaseLeaseArgs(std::string_view clientID, bool forceSleepIfLidClosed);
json::Value releaseLeaseArgs(std::string_view clientID, bool forceSleepIfLidClosed, bool externalDisplayConnected);
json::Value setEmergencyFloorArgs(std::int64_t percent);
json::Value noArgs();

// --- Replies ---
struct SuccessReply {
    bool ok = false;
    std::optional<xpc::ErrorObject> error;
};
struct DataReply {
    std::optional<std::string> data;
    std::optional<xpc::ErrorObject> error;
};

json::Value encodeVersionReply(std::int64_t version);
json::Value encodeSuccessReply(bool ok, const std::optional<xpc::ErrorObject>& error);
json::Value encodeDataReply(const std::optional<std::string>& data, const std::optional<xpc::ErrorObject>& error);

// Each throws json::DecodingError.
std::int64_t decodeVersionReply(const json::Value& reply);
SuccessReply decodeSuccessReply(const json::Value& reply);
DataReply decodeDataReply(const json::Value& reply);

} // namespace HelperWire
} // namespace lumivale
