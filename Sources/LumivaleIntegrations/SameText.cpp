#include "LumivaleIntegrations/SameText.h"

#include "Platform/UnicodeText/UnicodeText.h"

#include <algorithm>

namespace lumivale {

namespace {

bool isASCII(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

} // namespace

bool sameText(std::string_view a, std::string_view b) {
    if (a == b) return true;
    // Two different ASCII texts are never equivalent; this keeps the common case free of ICU.
    // (A non-ASCII text can be equivalent to an ASCII one, such as the Kelvin sign and "K".)
    if (isASCII(a) && isASCII(b)) return false;
    // The normalizer reads ill-formed bytes as U+FFFD, which would make different bytes equal.
    if (!unicode::isValidUTF8(a) || !unicode::isValidUTF8(b)) return false;
    return unicode::canonicalKey(a) == unicode::canonicalKey(b);
}

} // namespace lumivale
