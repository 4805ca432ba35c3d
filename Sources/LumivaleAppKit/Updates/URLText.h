// The parts of a URL that the update policy looks at, read from text by the generic syntax of
// RFC 3986: scheme ":" ["//" authority] path ["?" query] ["#" fragment].
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lumivale {

struct URLText {
    std::string scheme;              // as written
    std::optional<std::string> host; // present only with an authority; may be empty ("file:///x")

    // Absent when the text is no URL: no valid scheme, a character outside the URL alphabet
    // (blanks and controls included), a bad percent escape, or a malformed authority.
    static std::optional<URLText> parse(std::string_view text);
};

} // namespace lumivale
