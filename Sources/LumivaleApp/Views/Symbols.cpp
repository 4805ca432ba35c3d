#include "LumivaleApp/Views/Symbols.h"

namespace lumivale::app::Symbols {

std::string battery(std::optional<std::int64_t> percent, bool charging) {
    if (charging) return "battery.100percent.bolt";
    if (!percent || *percent < 13) return "battery.0percent";
    if (*percent <= 37) return "battery.25percent";
    if (*percent <= 62) return "battery.50percent";
    if (*percent <= 87) return "battery.75percent";
    return "battery.100percent";
}

} // namespace lumivale::app::Symbols
