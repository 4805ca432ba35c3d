// Writing a text as one word of a POSIX shell command line (the hook commands in the agents'
// settings, the helper installation command the application shows).
#pragma once

#include <string>
#include <string_view>

namespace lumivale {

// The 71 characters a path may consist of and still be written without quotes: ASCII letters and
// digits and "/._+-@:,=".
inline constexpr std::string_view shellSafe = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._+-@:,=";

// The text as one shell word: unchanged when a shell reads it literally as it stands, otherwise in
// single quotes with every "'" written as '\''.
std::string shellQuote(std::string_view text);

} // namespace lumivale
