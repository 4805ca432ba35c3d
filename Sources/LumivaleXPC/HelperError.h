// The error of every helper operation: a code and an optional message. The helper sends it as an
// error object in its own domain; the client turns every reply error, connection error and local
// failure back into one. The helper's requests that fail, an awaited helper call whose reply is an
// error, and a status record that cannot be decoded throw it by value.
#pragma once

#include "LumivaleXPC/HelperErrorCode.h"
#include "Platform/XPC/ErrorObject.h"

#include <array>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace lumivale {

class HelperError : public std::exception {
public:
    // "<bundle id>.helper.error", fixed when the product is built.
    static const std::string_view domain;
    // Transport error codes that mean the connection was interrupted, invalid, or sent an invalid reply.
    static constexpr std::array<std::int64_t, 3> xpcConnectionCodes = {xpc::connectionInterrupted,
                                                                       xpc::connectionInvalid, xpc::replyInvalid};

    explicit HelperError(HelperErrorCode code, std::optional<std::string> message = std::nullopt);
    // Maps an error object (first match wins): the helper's domain keeps its code (unknown codes
    // become internalError) and its description; a connection code of the transport becomes
    // connectionFailed, described as "XPC error <code>" when it has no description; anything else
    // becomes internalError, described as "<domain> <code>" when it has no description.
    explicit HelperError(const xpc::ErrorObject& error);
    // A HelperError unchanged; any other exception as internalError with its what() text.
    static HelperError from(const std::exception& error);

    HelperErrorCode code() const { return code_; }
    const std::optional<std::string>& message() const { return message_; }

    // The helper's domain, the raw code and the message as description (none without a message).
    // Mapping it back gives an equal HelperError.
    xpc::ErrorObject errorObject() const;

    // How every success-flag reply is judged: an error fails whatever `ok` says; no error and not
    // ok is internalError "Helper replied failure without an error". Nothing for a success.
    static std::optional<HelperError> judge(bool ok, const std::optional<xpc::ErrorObject>& error);
    // judge(), thrown.
    static void check(bool ok, const std::optional<xpc::ErrorObject>& error);

    // "HelperError.timeout: No reply within 5.0 s"; without a message just "HelperError.timeout".
    const std::string& description() const { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

    friend bool operator==(const HelperError& a, const HelperError& b) {
        return a.code_ == b.code_ && a.message_ == b.message_;
    }

private:
    HelperErrorCode code_;
    std::optional<std::string> message_;
    std::string description_;
};

} // namespace lumivale
