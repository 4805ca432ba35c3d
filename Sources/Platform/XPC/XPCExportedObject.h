// What a service exports on a connection: it receives each decoded request and answers it through
// an XPCReply, at once or later.
#pragma once

#include "Platform/JSONCoding/JSONRecord.h"

#include <cstdint>
#include <memory>
#include <string_view>

namespace lumivale::xpc {

class XPCServerConnection;

// Sends the one reply to one request. Copies share the request: whichever copy is called first
// sends, later calls do nothing. Call it on the loop's thread. A reply to a connection that has
// ended is dropped.
class XPCReply {
public:
    XPCReply(std::weak_ptr<XPCServerConnection> connection, std::uint64_t id);
    void operator()(const json::Value& reply) const;

private:
    struct State {
        std::weak_ptr<XPCServerConnection> connection;
        std::uint64_t id;
        bool sent = false;
    };
    std::shared_ptr<State> state_;
};

class XPCExportedObject {
public:
    virtual ~XPCExportedObject() = default;
    // Handles one request; false when `method` is unknown. Throws json::DecodingError when the
    // arguments do not fit the method. Either ends the connection: the peer does not speak the
    // protocol.
    virtual bool receive(std::string_view method, const json::Value& args, XPCReply reply) = 0;
};

} // namespace lumivale::xpc
