#include "LumivaleApp/Views/MenuBarTime.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdint>

namespace lumivale::app::MenuBarTime {

std::string format(double seconds) {
    if (!(seconds > 0)) seconds = 0;
    // Beyond any real session; keeps the conversion defined for absurd inputs such as infinity.
    constexpr double limit = 1e15;
    const auto minutes = static_cast<std::int64_t>(std::ceil(std::min(seconds, limit) / 60));
    return fmt::format("{}:{:02}", minutes / 60, minutes % 60);
}

} // namespace lumivale::app::MenuBarTime
