// What the helper exports on each accepted connection: the protocol served by HelperProtocolExport,
// except that a request whose arguments do not fit its method is answered with invalidArgument
// "Malformed request: …" and the connection stays usable. A client with a bug then gets an error it
// can report, not a broken connection. An unknown method or a packet that is not a request still
// ends the connection: that peer does not speak the protocol at all.
#pragma once

#include "LumivaleCore/LineThrottle.h"
#include "LumivaleXPC/HelperProtocolExport.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace lumivale {

class HelperRequestExport final : public xpc::XPCExportedObject {
public:
    // `report` writes a line about the peer (through its uid's line budget).
    HelperRequestExport(std::shared_ptr<LumivaleHelperProtocol> handler, std::int32_t pid,
                        std::function<void(const std::string&)> report);

    bool receive(std::string_view method, const json::Value& args, xpc::XPCReply reply) override;

private:
    HelperProtocolExport protocol_;
    std::int32_t pid_;
    std::function<void(const std::string&)> report_;
    LineThrottle malformedLines_; // on the connection thread only
};

} // namespace lumivale
