// The parts of an absolute URL (RFC 3986) that command URLs use, percent-decoded.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumivale {

struct URLComponents {
    struct QueryItem {
        std::string name;
        std::optional<std::string> value; // absent for an item without "="
        friend bool operator==(const QueryItem&, const QueryItem&) = default;
    };

    std::string scheme;              // as written
    std::optional<std::string> host; // present when the URL has an authority ("//"), possibly empty
    std::string path;
    std::vector<QueryItem> queryItems; // in order; "+" is not a space

    // Nothing for a text that is no URL: no scheme, a character outside RFC 3986 (spaces and
    // controls included), a bad percent escape, or decoded text that is not UTF-8.
    static std::optional<URLComponents> parse(std::string_view url);

    // The first item with exactly this name.
    const QueryItem* item(std::string_view name) const;
};

} // namespace lumivale
