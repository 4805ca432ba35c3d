// The gettext catalogs compiled into the program, and their parsed tables.
#pragma once

#include "LumivaleController/L10n/StringCatalog.h"

#include <span>
#include <string_view>

namespace lumivale {

struct EmbeddedCatalog {
    std::string_view language; // "en", "cs": the catalog's file name
    std::string_view poText;
};

// Every catalog, the development language ("en") first. Generated at build time.
std::span<const EmbeddedCatalog> embeddedCatalogs();

// The parsed table of a language, parsed once on first use; nothing for a language without one.
// A catalog that does not parse reads as empty (every key then shows its marker); the tests parse
// every catalog, so that is a packaging fault caught before release.
const StringCatalog* embeddedStringCatalog(std::string_view language);

} // namespace lumivale
