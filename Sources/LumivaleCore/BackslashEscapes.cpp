#include "LumivaleCore/BackslashEscapes.h"

namespace lumivale {

namespace {

// The `wanted` half of the table's escape whose `known` half is `value`.
std::optional<char> otherHalf(BackslashEscapes table, char BackslashEscape::*known, char value,
                              char BackslashEscape::*wanted) {
    for (const auto& escape : table)
        if (escape.*known == value) return escape.*wanted;
    return std::nullopt;
}

} // namespace

std::optional<char> escapedCharacter(char letter, BackslashEscapes table) {
    return otherHalf(table, &BackslashEscape::letter, letter, &BackslashEscape::character);
}

std::optional<char> escapeLetter(char character, BackslashEscapes table) {
    return otherHalf(table, &BackslashEscape::character, character, &BackslashEscape::letter);
}

} // namespace lumivale
