// How a failed system call is reported everywhere: "Failed to <verb> <path>: <errno text>", the
// errno text being the C library's own ("No such file or directory").
#pragma once

#include <string>
#include <string_view>

namespace lumivale {

// The system's text for an errno value (positive; sd-* results are negated by the caller).
std::string errnoText(int error);
// "Failed to <verb> <what>: <reason>", the one form of every such report, e.g.
// failedTo("encode", "the settings", error.what()); without `what`, "Failed to <verb>: <reason>".
std::string failedTo(std::string_view verb, std::string_view what, std::string_view reason);
// The same with the errno text as the reason, e.g. failedTo("open", path.native(), ENOENT).
std::string failedTo(std::string_view verb, std::string_view what, int error);

} // namespace lumivale
