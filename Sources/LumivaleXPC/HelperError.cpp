/*
 * Turns failures from several sources into one error value: a local code, an error object, another
 * exception, or a reply's success flag. Each constructor settles the code and message first and
 * renders the description last, so what() only hands out stored characters. judge() gives a bad
 * reply back as a value and check() throws that same value.
 */
#include "LumivaleXPC/HelperError.h"

#include <algorithm>

#ifndef LUMIVALE_HELPER_ERROR_DOMAIN
#error "LUMIVALE_HELPER_ERROR_DOMAIN must be defined by the build"
#endif

namespace lumivale {

const std::string_view HelperError::domain = LUMIVALE_HELPER_ERROR_DOMAIN;

namespace {

std::string describe(HelperErrorCode code, const std::optional<std::string>& message) {
    std::string text = "HelperError." + std::string(caseName(code));
    if (message) text += ": " + *message;
    return text;
}

bool isConnectionCode(std::int64_t code) {
    return std::find(HelperError::xpcConnectionCodes.begin(), HelperError::xpcConnectionCodes.end(), code) !=
           HelperError::xpcConnectionCodes.end();
}

} // namespace

// The description is built from the members, initialised before it in declaration order, because
// the message parameter has already been moved from.
HelperError::HelperError(HelperErrorCode code, std::optional<std::string> message)
    : code_(code), message_(std::move(message)), description_(describe(code_, message_)) {}

HelperError::HelperError(const xpc::ErrorObject& error) : code_(HelperErrorCode::internalError) {
    message_ = error.description;
    if (error.domain == domain) {
        // Code 7 gives timeout; 42 names no code and gives internalError.
        code_ = helperErrorCode(error.code).value_or(HelperErrorCode::internalError);
    } else if (error.domain == xpc::platformErrorDomain && error.code == xpc::codeSigningRequirementFailure) {
        // The helper runs and was reached, but will not serve this program.
        code_ = HelperErrorCode::clientRefused;
        if (!message_) message_ = "XPC error " + std::to_string(error.code);
    } else if (error.domain == xpc::platformErrorDomain && isConnectionCode(error.code)) {
        code_ = HelperErrorCode::connectionFailed;
        if (!message_) message_ = "XPC error " + std::to_string(error.code);
    } else if (!message_) {
        // The code stays internalError from the initialiser; the text keeps the domain and number
        // from being lost.
        message_ = error.domain + " " + std::to_string(error.code);
    }
    description_ = describe(code_, message_);
}

HelperError HelperError::from(const std::exception& error) {
    // The cast looks at the dynamic type, so a HelperError caught as std::exception keeps its code
    // and message instead of being flattened to text.
    if (const auto* helperError = dynamic_cast<const HelperError*>(&error)) return *helperError;
    return HelperError(HelperErrorCode::internalError, std::string(error.what()));
}

xpc::ErrorObject HelperError::errorObject() const {
    return xpc::ErrorObject{std::string(domain), rawValue(code_), message_};
}

std::optional<HelperError> HelperError::judge(bool ok, const std::optional<xpc::ErrorObject>& error) {
    if (error) return HelperError(*error);
    if (!ok) return HelperError(HelperErrorCode::internalError, "Helper replied failure without an error");
    return std::nullopt;
}

void HelperError::check(bool ok, const std::optional<xpc::ErrorObject>& error) {
    if (auto failure = judge(ok, error)) throw std::move(*failure);
}

} // namespace lumivale
