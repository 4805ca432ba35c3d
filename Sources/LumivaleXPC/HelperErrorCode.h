// The codes of helper errors, 1 to 11. Their raw values travel over the connection and in JSON.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace lumivale {

enum class HelperErrorCode : std::int64_t {
    notPrivileged = 1,    // the helper lacks the rights to change the sleep setting
    verifyFailed = 2,     // reading the sleep setting back did not show the value just set
    leaseUnknown = 3,     // a renewal names no live lease of this client for this process
    invalidArgument = 4,  // a bad time-to-live, client identifier or emergency floor
    versionMismatch = 5,  // the helper's protocol version is outside what this client speaks
    connectionFailed = 6, // the connection failed to deliver the request
    timeout = 7,          // no reply within the client's time-out
    emergencyFloor = 8,   // refused: the battery is at or below the emergency floor while draining
    tooManyClients = 9,   // the peer's request rate was exceeded or too many clients hold leases
    internalError = 10,   // everything else
    clientRefused = 11,   // the helper refused this program: it did not pass the helper's identity check
};

inline constexpr std::array<HelperErrorCode, 11> allHelperErrorCodes = {
    HelperErrorCode::notPrivileged,   HelperErrorCode::verifyFailed,    HelperErrorCode::leaseUnknown,
    HelperErrorCode::invalidArgument, HelperErrorCode::versionMismatch, HelperErrorCode::connectionFailed,
    HelperErrorCode::timeout,         HelperErrorCode::emergencyFloor,  HelperErrorCode::tooManyClients,
    HelperErrorCode::internalError,   HelperErrorCode::clientRefused,
};

constexpr std::int64_t rawValue(HelperErrorCode code) { return static_cast<std::int64_t>(code); }
// The code of a raw value 1 to 11; nothing for any other integer.
std::optional<HelperErrorCode> helperErrorCode(std::int64_t rawValue);
// "notPrivileged", "timeout", …
std::string_view caseName(HelperErrorCode code);

} // namespace lumivale
