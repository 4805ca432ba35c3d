// Text of a double in the shortest decimal form that reads back as the same value, always showing
// that it is a floating-point number ("3.0", not "3"); exponent notation only below 0.0001 and
// above 2^53 ("1e-05", "1e+16").
#pragma once

#include <string>

namespace lumivale {

std::string shortestDecimal(double value);

} // namespace lumivale
