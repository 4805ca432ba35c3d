// The ordinary text equality of the hook files: canonically equivalent Unicode sequences are the
// same text, so "é" written precomposed or as "e" and a combining accent name the same key.
#pragma once

#include <string_view>

namespace lumivale {

// Byte-equal texts are equal; texts that are not both valid UTF-8 are compared by their bytes.
bool sameText(std::string_view a, std::string_view b);

} // namespace lumivale
