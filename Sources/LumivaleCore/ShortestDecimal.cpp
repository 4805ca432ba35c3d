#include "LumivaleCore/ShortestDecimal.h"

#include <charconv>
#include <cmath>

namespace lumivale {

std::string shortestDecimal(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    // Plain decimal notation from 0.0001 up to 2^53, as people read seconds; exponent notation
    // only beyond, so a round 100000 s reads "100000.0" and not "1e+05".
    const double magnitude = std::fabs(value);
    const bool plain = magnitude == 0 || (magnitude >= 1e-4 && magnitude <= 0x1p53);
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                      plain ? std::chars_format::fixed : std::chars_format::scientific);
    std::string text(buffer, result.ptr);
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

} // namespace lumivale
