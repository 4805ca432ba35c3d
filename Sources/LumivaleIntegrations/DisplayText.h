// Text that an agent supplies (a working folder) is shown in menus and the terminal; controls, line
// breaks and bidirectional formatting could disturb that display, so they are taken out.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace lumivale::DisplayText {

inline constexpr std::array<char32_t, 12> bidirectionalFormatting{U'\u061C', U'\u200E', U'\u200F', U'\u202A',
                                                                  U'\u202B', U'\u202C', U'\u202D', U'\u202E',
                                                                  U'\u2066', U'\u2067', U'\u2068', U'\u2069'};

// Removes every control (Cc, tab and line feed included), line separator, paragraph separator and
// bidirectional formatting scalar, replacing them by nothing; other invisible format characters
// such as U+200B stay. An ill-formed UTF-8 sequence comes back as U+FFFD.
std::string sanitized(std::string_view text);

} // namespace lumivale::DisplayText
