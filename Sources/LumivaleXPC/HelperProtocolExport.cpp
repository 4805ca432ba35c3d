#include "LumivaleXPC/HelperProtocolExport.h"

#include "LumivaleXPC/HelperWire.h"

#include <array>

namespace lumivale {

namespace {

using Serve = void (*)(LumivaleHelperProtocol&, const json::ObjectReader&, const xpc::XPCReply&);

LumivaleHelperProtocol::SuccessReply successReply(const xpc::XPCReply& reply) {
    return
        [reply](bool ok, std::optional<xpc::ErrorObject> error) { reply(HelperWire::encodeSuccessReply(ok, error)); };
}

std::string text(const json::ObjectReader& args, std::string_view key) {
    return json::asString(args.required(key), key);
}
bool flag(const json::ObjectReader& args, std::string_view key) { return json::asBool(args.required(key), key); }
double seconds(const json::ObjectReader& args, std::string_view key) { return json::asDouble(args.required(key), key); }

struct Route {
    HelperMethod method;
    Serve serve;
};

// One entry per request of the protocol, in slot order.
const std::array<Route, 8> routes = {{
    {HelperMethod::protocolVersion,
     [](LumivaleHelperProtocol& handler, const json::ObjectReader&, const xpc::XPCReply& reply) {
         handler.protocolVersion([reply](std::int64_t version) { reply(HelperWire::encodeVersionReply(version)); });
     }},
    {HelperMethod::acquireLease,
     [](LumivaleHelperProtocol& handler, const json::ObjectReader& args, const xpc::XPCReply& reply) {
         handler.acquireLease(text(args, "clientID"), seconds(args, "ttl"), text(args, "reason"), successReply(reply));
     }},
    {HelperMethod::renewLease,
     [](LumivaleHelperProtocol& handler, const json::ObjectReader& args, const xpc::XPCReply& reply) {
         handler.renewLease(text(args, "clientID"), seconds(args, "ttl"), successReply(reply));
     }},
    {HelperMethod::releaseLease,
     [](LumivaleHelperProtocol& handler, const json::ObjectReader& args, const xpc::XPCReply& reply) {
         handler.releaseLease(text(args, "clientID"), flag(args, "forceSleepIfLidClosed"), successReply(reply));
     }},
    {HelperMethod::releaseLeaseWithDisplayHint,
     [](LumivaleHelperProtocol& handler, const json::ObjectReader& args, const xpc::XPCReply& reply) {
         handler.releaseLease(text(args, "clientID"), flag(args, "forceSleepIfLidClosed"),
                              flag(args, "externalDisplayConnected"), successReply(reply));
     }},
    {HelperMethod::status,
     [](LumivaleHelperProtocol& handler, const json::ObjectReader&, const xpc::XPCReply& reply) {
         handler.status([reply](std::optional<std::string> data, std::optional<xpc::ErrorObject> error) {
             reply(HelperWire::encodeDataReply(data, error));
         });
     }},
    {HelperMethod::setEmergencyFloor,
     [](LumivaleHelperProtocol& handler, const json::ObjectReader& args, const xpc::XPCReply& reply) {
         handler.setEmergencyFloor(json::asInt64(args.required("percent"), "percent"), successReply(reply));
     }},
    {HelperMethod::sleepNow, [](LumivaleHelperProtocol& handler, const json::ObjectReader&,
                                const xpc::XPCReply& reply) { handler.sleepNow(successReply(reply)); }},
}};

} // namespace

HelperProtocolExport::HelperProtocolExport(std::shared_ptr<LumivaleHelperProtocol> handler)
    : handler_(std::move(handler)) {}

bool HelperProtocolExport::receive(std::string_view selector, const json::Value& args, xpc::XPCReply reply) {
    const auto method = HelperWire::method(selector);
    if (!method) return false;
    const json::ObjectReader reader(args, "args");
    for (const auto& route : routes)
        if (route.method == *method) {
            // Arguments are all decoded before the handler is called, so a bad one reaches no handler.
            route.serve(*handler_, reader, reply);
            return true;
        }
    return false;
}

} // namespace lumivale
