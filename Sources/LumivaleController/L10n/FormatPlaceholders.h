// The printf conversions of a format text, for checking that translations fill the same arguments.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lumivale {

// Each conversion as written ("%d", "%1$s", "%ld", "%5.2f"), in order; "%%" is no conversion.
// A "%" that starts no complete conversion is listed as far as it goes (a lone "%" as "%").
std::vector<std::string> formatPlaceholders(std::string_view format);

} // namespace lumivale
