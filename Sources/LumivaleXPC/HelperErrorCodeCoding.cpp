/*
 * Writes an error code to JSON as its raw integer and reads it back, rejecting an integer that
 * names no code with an error that quotes the number and the caller's label.
 */
#include "LumivaleXPC/HelperErrorCodeCoding.h"

#include <string>

namespace lumivale {

json::Value encodeHelperErrorCode(HelperErrorCode code) { return rawValue(code); }

HelperErrorCode decodeHelperErrorCode(const json::Value& value, std::string_view what) {
    const std::int64_t raw = json::asInt64(value, what);
    const auto code = helperErrorCode(raw);
    if (!code)
        throw json::DecodingError("Cannot initialize HelperErrorCode from invalid Int value " + std::to_string(raw) +
                                  " at \"" + std::string(what) + "\".");
    return *code;
}

} // namespace lumivale
