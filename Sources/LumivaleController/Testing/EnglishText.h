// The English texts in a fixed locale (en_US) and time zone (UTC): what tests and benchmarks show
// and compare with, whatever the environment of the process that runs them.
#pragma once

#include "LumivaleController/L10n/EmbeddedCatalogs.h"
#include "LumivaleController/L10n/Localizer.h"

namespace lumivale::doubles {

inline const Localizer& englishText() {
    static const Localizer text("en", "en_US", embeddedStringCatalog("en"), "UTC");
    return text;
}

} // namespace lumivale::doubles
