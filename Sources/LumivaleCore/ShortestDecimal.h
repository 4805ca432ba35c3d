// Text of a double in the shortest decimal form that reads back as the same value, always showing
// that it is a floating-point number ("3.0", not "3").
#pragma once

#include <string>

namespace lumivale {

std::string shortestDecimal(double value);

} // namespace lumivale
