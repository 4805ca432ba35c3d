// libFuzzer target: the helper's decoding of one request packet, as a client of any kind could send
// it, through to the arguments its handler receives.
// Checks: a packet is refused only with json::DecodingError; an accepted one holds an object of
// arguments and encodes back to a packet that decodes to the same request; a known method either
// refuses its arguments with json::DecodingError before any handler runs, or calls exactly one
// handler method with them.
#include "LumivaleXPC/HelperProtocol.h"
#include "LumivaleXPC/HelperProtocolExport.h"
#include "Platform/XPC/XPCMessage.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

using namespace lumivale;

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

// Counts the calls; answers nothing (the reply goes to no connection).
class CountingHandler final : public LumivaleHelperProtocol {
public:
    void protocolVersion(VersionReply) override { ++calls; }
    void acquireLease(std::string clientID, double, std::string reason, SuccessReply) override {
        ++calls;
        bytes += clientID.size() + reason.size();
    }
    void renewLease(std::string clientID, double, SuccessReply) override { ++calls, bytes += clientID.size(); }
    void releaseLease(std::string clientID, bool, SuccessReply) override { ++calls, bytes += clientID.size(); }
    void releaseLease(std::string clientID, bool, bool, SuccessReply) override { ++calls, bytes += clientID.size(); }
    void status(DataReply) override { ++calls; }
    void setEmergencyFloor(std::int64_t, SuccessReply) override { ++calls; }
    void sleepNow(SuccessReply) override { ++calls; }

    int calls = 0;
    std::size_t bytes = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view packet(reinterpret_cast<const char*>(data), size);
    xpc::RequestEnvelope request;
    try {
        request = xpc::decodeRequest(packet);
    } catch (const json::DecodingError&) {
        return 0;
    }
    check(request.args.is_object());
    try {
        const xpc::RequestEnvelope again =
            xpc::decodeRequest(xpc::encodeRequest(request.id, request.method, request.args));
        check(again.id == request.id && again.method == request.method && again.args == request.args);
    } catch (const json::EncodingError&) {
        // A number beyond a double's range reads as infinity, which is never written.
    } catch (const xpc::MessageSizeError&) {
        // Written out again a packet near the limit may grow past it (1E5 becomes 100000.0).
    }

    auto handler = std::make_shared<CountingHandler>();
    HelperProtocolExport exported(handler);
    try {
        const bool known = exported.receive(request.method, request.args, xpc::XPCReply({}, request.id));
        check(handler->calls == (known ? 1 : 0));
    } catch (const json::DecodingError&) {
        check(handler->calls == 0);
    }
    return 0;
}
