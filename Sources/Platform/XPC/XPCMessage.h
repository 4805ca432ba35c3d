// The framing of every packet on a helper connection. Each packet is one compact JSON object
// (UTF-8, keys sorted) of at most maxPacketSize (65536) bytes:
//
//   service -> client, first packet, sent once the client passed the code-signing check:
//     {"accepted":true}
//   A client that fails the check is told so instead, in the error object's coding, and closed:
//     {"refused":{"code":4102,"description":"process 7 (/usr/bin/x) does not satisfy
//     …","domain":"PlatformErrorDomain"}}
//
//   client -> service, a request; the id is chosen by the client, unique on its connection:
//     {"args":{...},"id":7,"method":"acquireLeaseWithClientID:ttl:reason:reply:"}
//
//   service -> client, the one reply to request 7, in any order relative to other replies:
//     {"id":7,"reply":{...}}
//
// What "args" and "reply" hold for each method is the protocol's business (LumivaleXPC/HelperWire.h).
// Anything else (not JSON, oversize, nested deeper than maxMessageDepth, a missing id, a reply
// before acceptance) is a protocol violation and ends the connection.
#pragma once

#include "Platform/JSONCoding/JSONRecord.h"
#include "Platform/XPC/ErrorObject.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace lumivale::xpc {

// A message is over maxPacketSize once written.
class MessageSizeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// No message of the protocol nests more than three levels; a deeper one is refused while parsing.
inline constexpr int maxMessageDepth = 16;

inline constexpr std::string_view acceptedPacket = R"({"accepted":true})";

struct RequestEnvelope {
    std::uint64_t id = 0;
    std::string method;
    json::Value args;
};

struct ReplyEnvelope {
    std::uint64_t id = 0;
    json::Value reply;
};

// Both throw json::EncodingError or MessageSizeError.
std::string encodeRequest(std::uint64_t id, std::string_view method, const json::Value& args);
std::string encodeReply(std::uint64_t id, const json::Value& reply);

// Both throw json::DecodingError.
RequestEnvelope decodeRequest(std::string_view packet);
ReplyEnvelope decodeReply(std::string_view packet);
bool isAcceptedPacket(std::string_view packet);

// The refusal packet; a description too long for one packet is shortened.
std::string encodeRefusal(const ErrorObject& error);
// The error of a refusal packet; nothing for any other packet.
std::optional<ErrorObject> decodeRefusal(std::string_view packet);

} // namespace lumivale::xpc
