/*
 * Passes each request to the wrapped protocol and answers a decoding failure itself, in the reply
 * form its method uses.
 */
#include "LumivaleHelperKit/HelperRequestExport.h"

#include "LumivaleHelperKit/SystemClocks.h"
#include "LumivaleXPC/HelperError.h"
#include "LumivaleXPC/HelperWire.h"

#include <fmt/format.h>

namespace lumivale {

HelperRequestExport::HelperRequestExport(std::shared_ptr<LumivaleHelperProtocol> handler, std::int32_t pid,
                                         std::function<void(const std::string&)> report)
    : protocol_(std::move(handler)), pid_(pid), report_(std::move(report)) {}

// Returns false for an unknown method, leaving the reply unused, and otherwise what the protocol
// returns. Only decoding errors are caught here; other exceptions pass through.
bool HelperRequestExport::receive(std::string_view method, const json::Value& args, xpc::XPCReply reply) {
    const auto known = HelperWire::method(method);
    if (!known) return false;
    try {
        return protocol_.receive(method, args, reply);
    } catch (const json::DecodingError& error) {
        // Every argument is decoded before the handler runs, so no reply has been promised yet.
        if (const auto passed = malformedLines_.pass(bootTimeNow().seconds)) {
            // The count of withheld lines is added only when there is one, so a lone failure gives
            // a short line.
            if (passed->leftOut == 0)
                report_(fmt::format("Malformed request {} from pid {}: {}", method, pid_, error.what()));
            else
                report_(fmt::format("Malformed request {} from pid {}: {}; {} more since the last report", method, pid_,
                                    error.what(), passed->leftOut));
        }
        const auto failure =
            HelperError(HelperErrorCode::invalidArgument, std::string("Malformed request: ") + error.what())
                .errorObject();
        // Status replies carry data or an error, the others a success flag, so the failure is
        // encoded to match.
        if (*known == HelperMethod::status) reply(HelperWire::encodeDataReply(std::nullopt, failure));
        else reply(HelperWire::encodeSuccessReply(false, failure));
        // The request has been answered, so it counts as handled.
        return true;
    }
}

} // namespace lumivale
