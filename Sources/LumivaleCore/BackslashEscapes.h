// The one-letter backslash escapes of the text formats the system reads and writes: a backslash and
// a letter stand for one character. Each format has its own table.
#pragma once

#include <array>
#include <optional>
#include <span>

namespace lumivale {

struct BackslashEscape {
    char letter;    // what follows the backslash
    char character; // what the two stand for
};
using BackslashEscapes = std::span<const BackslashEscape>;

// A desktop entry's string values: \s \n \t \r \\.
inline constexpr std::array<BackslashEscape, 5> desktopEntryEscapes{
    {{'s', ' '}, {'n', '\n'}, {'t', '\t'}, {'r', '\r'}, {'\\', '\\'}}};

// A JSON string's; \u and four hex digits is the reader's.
inline constexpr std::array<BackslashEscape, 8> jsonEscapes{
    {{'"', '"'}, {'\\', '\\'}, {'/', '/'}, {'b', '\b'}, {'f', '\f'}, {'n', '\n'}, {'r', '\r'}, {'t', '\t'}}};

// A C string literal's, as a message catalogue (.po) writes them; its numeric escapes (\x, octal)
// are the reader's.
inline constexpr std::array<BackslashEscape, 11> cStringEscapes{{{'n', '\n'},
                                                                 {'t', '\t'},
                                                                 {'r', '\r'},
                                                                 {'a', '\a'},
                                                                 {'b', '\b'},
                                                                 {'f', '\f'},
                                                                 {'v', '\v'},
                                                                 {'"', '"'},
                                                                 {'\\', '\\'},
                                                                 {'\'', '\''},
                                                                 {'?', '?'}}};

// The character that `letter` after a backslash stands for, or nothing when the table has no such
// escape.
std::optional<char> escapedCharacter(char letter, BackslashEscapes table);
// The letter that writes `character` after a backslash, or nothing when it is written as itself.
std::optional<char> escapeLetter(char character, BackslashEscapes table);

} // namespace lumivale
