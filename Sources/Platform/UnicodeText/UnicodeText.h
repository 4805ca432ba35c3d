// Unicode text rules over ICU, for what the system counts and compares: user-perceived characters
// (extended grapheme clusters), full lower-casing, canonical equivalence, horizontal-whitespace
// trimming and general categories. All texts are UTF-8; an ill-formed sequence is read as U+FFFD.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace lumivale::unicode {

bool isValidUTF8(std::string_view text);

// The Unicode scalars of the text.
std::vector<char32_t> scalars(std::string_view text);
std::string utf8(char32_t scalar);

// User-perceived characters: a combining sequence, an emoji sequence or a CR-LF pair is one.
std::vector<std::string_view> characters(std::string_view text);
std::size_t characterCount(std::string_view text);

// Full lower-casing by the root locale ("ẞ" gives "ß", "İ" gives "i̇").
std::string lowercased(std::string_view text);

// The system's text equality: canonically equivalent Unicode sequences are the same text, so "é"
// written precomposed or as "e" and a combining accent are one name. Two texts are equivalent exactly
// when their keys are equal; the key is the canonical decomposition (NFD), and a text that is not
// valid UTF-8 is its own key, equivalent only to the same bytes (read as U+FFFD, different ill-formed
// texts would otherwise be equal).
std::string canonicalKey(std::string_view text);
bool canonicallyEquivalent(std::string_view a, std::string_view b);
// The canonical key of the lowercased text, for names whose letter case does not count (a text that
// is not valid UTF-8 is again its own key); an ASCII name costs one pass.
std::string lowercasedKey(std::string_view text);

// Removes leading and trailing tabs and space separators (general category Zs); line breaks stay.
std::string trimmingHorizontalWhitespace(std::string_view text);

// General category tests.
bool isControl(char32_t scalar);                  // Cc
bool isLineOrParagraphSeparator(char32_t scalar); // Zl, Zp
bool isSpaceSeparator(char32_t scalar);           // Zs

} // namespace lumivale::unicode
