/*
 * Turns requests, replies and the service's accept-or-refuse answer into JSON packets and back,
 * one object per packet. Encoders build an object, write it compactly and pass the text through
 * one size check, so an oversized message throws before the caller has anything to send. Decoders
 * parse with a bounded nesting depth and then check the members they need. Malformed requests and
 * replies throw, while the acceptance and refusal readers report a mismatch as false or nullopt,
 * so a caller can test a packet for one kind and then another. Nothing is kept between calls.
 */
#include "Platform/XPC/XPCMessage.h"

#include "Platform/XPC/ErrorObjectCoding.h"
#include "Platform/XPC/SeqPacketSocket.h"

namespace lumivale::xpc {

namespace {

// Measures the finished JSON, so escapes and envelope count too; a packet of exactly maxPacketSize
// bytes still passes.
std::string limited(std::string packet) {
    if (packet.size() > maxPacketSize)
        throw MessageSizeError("The message of " + std::to_string(packet.size()) + " bytes exceeds the limit of " +
                               std::to_string(maxPacketSize) + " bytes");
    return packet;
}

std::uint64_t decodeID(const json::ObjectReader& reader) {
    const std::int64_t id = json::asInt64(reader.required("id"), "id");
    // Must precede the cast: -1 would otherwise become 18446744073709551615 and look like a valid
    // id. Zero is let through.
    if (id < 0) throw json::DecodingError("The message id must not be negative.");
    return static_cast<std::uint64_t>(id);
}

} // namespace

std::string encodeRequest(std::uint64_t id, std::string_view method, const json::Value& args) {
    json::Value message = json::Value::object();
    message["id"] = id;
    message["method"] = std::string(method);
    message["args"] = args;
    return limited(json::writeCompact(message));
}

std::string encodeReply(std::uint64_t id, const json::Value& reply) {
    json::Value message = json::Value::object();
    message["id"] = id;
    message["reply"] = reply;
    return limited(json::writeCompact(message));
}

RequestEnvelope decodeRequest(std::string_view packet) {
    const json::Value message = json::parse(packet, maxMessageDepth);
    const json::ObjectReader reader(message, "request");
    RequestEnvelope request;
    request.id = decodeID(reader);
    request.method = json::asString(reader.required("method"), "method");
    request.args = reader.required("args");
    if (!request.args.is_object()) throw json::DecodingError("The request's args must be an object.");
    return request;
}

ReplyEnvelope decodeReply(std::string_view packet) {
    const json::Value message = json::parse(packet, maxMessageDepth);
    const json::ObjectReader reader(message, "reply");
    ReplyEnvelope reply;
    reply.id = decodeID(reader);
    reply.reply = reader.required("reply");
    if (!reply.reply.is_object()) throw json::DecodingError("The reply must be an object.");
    return reply;
}

// The match is exact: {"accepted":true,"x":1} fails on its size, and text that is not JSON yields
// false instead of an exception.
bool isAcceptedPacket(std::string_view packet) {
    try {
        const json::Value message = json::parse(packet, maxMessageDepth);
        return message.is_object() && message.size() == 1 && message.contains("accepted") &&
               message["accepted"] == true;
    } catch (const json::DecodingError&) {
        return false;
    }
}

std::string encodeRefusal(const ErrorObject& error) {
    ErrorObject shortened = error;
    // Room for the envelope, the domain and the escapes that the description may need.
    if (shortened.description && shortened.description->size() > maxPacketSize / 8)
        shortened.description->resize(maxPacketSize / 8);
    json::Value message = json::Value::object();
    message["refused"] = encodeErrorObject(shortened);
    try {
        return limited(json::writeCompact(message));
    } catch (const json::EncodingError&) {
        // A description that is not UTF-8 (a path's bytes) is left out rather than the refusal.
        shortened.description.reset();
        message["refused"] = encodeErrorObject(shortened);
        return limited(json::writeCompact(message));
    }
}

std::optional<ErrorObject> decodeRefusal(std::string_view packet) {
    try {
        const json::Value message = json::parse(packet, maxMessageDepth);
        if (!message.is_object() || message.size() != 1 || !message.contains("refused")) return std::nullopt;
        // A DecodingError raised here is caught below as well, so a malformed error object reads
        // as no refusal.
        return decodeErrorObject(message["refused"]);
    } catch (const json::DecodingError&) {
        return std::nullopt;
    }
}

} // namespace lumivale::xpc
