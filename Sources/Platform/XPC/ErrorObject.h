// The error value that crosses the helper connection: a domain, an integer code and an optional
// human-readable description, like the platform error objects the protocol was designed around.
// Connection failures of the transport use platformErrorDomain with the codes below.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumivale::xpc {

// The domain of the transport's own errors.
inline constexpr std::string_view platformErrorDomain = "PlatformErrorDomain";

// Codes of platformErrorDomain for a failed connection.
enum ConnectionErrorCode : std::int64_t {
    connectionInterrupted = 4097,         // the peer went away while the connection was live
    connectionInvalid = 4099,             // the connection could not be made, was refused or was invalidated
    replyInvalid = 4101,                  // the peer sent something that is not a valid reply
    codeSigningRequirementFailure = 4102, // the service refused this client: it fails the service's requirement
};

struct ErrorObject {
    std::string domain;
    std::int64_t code = 0;
    std::optional<std::string> description; // the localized-description entry, when present

    friend bool operator==(const ErrorObject&, const ErrorObject&) = default;
};

} // namespace lumivale::xpc
