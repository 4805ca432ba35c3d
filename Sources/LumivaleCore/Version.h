// The product version shared by both programs.
#pragma once

#include <string_view>

namespace lumivale::LumivaleCore {

inline constexpr std::string_view version = "1.0.1";

} // namespace lumivale::LumivaleCore
