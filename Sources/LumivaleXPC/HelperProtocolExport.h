// Serves the helper protocol on a connection: decodes each request of HelperWire.h, calls the
// matching method of a LumivaleHelperProtocol implementation and sends the reply it gives. The
// helper's listener delegate sets one per accepted connection as its exported object.
#pragma once

#include "LumivaleXPC/HelperProtocol.h"
#include "Platform/XPC/XPCExportedObject.h"

#include <memory>

namespace lumivale {

class HelperProtocolExport final : public xpc::XPCExportedObject {
public:
    explicit HelperProtocolExport(std::shared_ptr<LumivaleHelperProtocol> handler);

    // False for a selector outside the protocol. Every argument is decoded before the handler is
    // called, so when one does not fit (json::DecodingError) no handler ran and no reply is owed.
    bool receive(std::string_view method, const json::Value& args, xpc::XPCReply reply) override;

private:
    std::shared_ptr<LumivaleHelperProtocol> handler_;
};

} // namespace lumivale
