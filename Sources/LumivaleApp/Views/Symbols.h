// Symbol names chosen from readings, for the popover's pills.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace lumivale::app::Symbols {

// The battery symbol for a level (absent: unknown) and charging flag; charging wins over the level.
std::string battery(std::optional<std::int64_t> percent, bool charging);

} // namespace lumivale::app::Symbols
