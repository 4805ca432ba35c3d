/*
 * Checks the backslash escapes of desktop entries, JSON and C strings in both directions. Each row
 * looks up the letter after the backslash with escapedCharacter and, where it stands for a
 * character, turns that character back into its letter with escapeLetter. Rows without a character
 * make sure that no format accepts an escape belonging to another.
 */
#include "LumivaleCore/BackslashEscapes.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace lumivale {
namespace {

TEST(BackslashEscapes, EachFormatReadsAndWritesItsOwnEscapesOnly) {
    struct Case {
        std::string format;
        BackslashEscapes table;
        char letter;
        std::optional<char> character; // absent: no escape of this format
    };
    // The same letter can differ by format: 's' is a space in a desktop entry but no escape in a C
    // string, and 'a' is the bell in C but nothing in a desktop entry.
    const std::vector<Case> cases{
        {"desktop entry", desktopEntryEscapes, 's', ' '},
        {"desktop entry", desktopEntryEscapes, 'n', '\n'},
        {"desktop entry", desktopEntryEscapes, 't', '\t'},
        {"desktop entry", desktopEntryEscapes, 'r', '\r'},
        {"desktop entry", desktopEntryEscapes, '\\', '\\'},
        {"desktop entry", desktopEntryEscapes, '"', std::nullopt},
        {"desktop entry", desktopEntryEscapes, 'a', std::nullopt},
        {"desktop entry", desktopEntryEscapes, ';', std::nullopt},
        {"JSON", jsonEscapes, '"', '"'},
        {"JSON", jsonEscapes, '\\', '\\'},
        {"JSON", jsonEscapes, '/', '/'},
        {"JSON", jsonEscapes, 'b', '\b'},
        {"JSON", jsonEscapes, 'f', '\f'},
        {"JSON", jsonEscapes, 'n', '\n'},
        {"JSON", jsonEscapes, 'r', '\r'},
        {"JSON", jsonEscapes, 't', '\t'},
        {"JSON", jsonEscapes, '\'', std::nullopt},
        {"JSON", jsonEscapes, 'v', std::nullopt},
        {"JSON", jsonEscapes, 'u', std::nullopt}, // numeric: the reader's own
        {"C string", cStringEscapes, 'n', '\n'},
        {"C string", cStringEscapes, 't', '\t'},
        {"C string", cStringEscapes, 'r', '\r'},
        {"C string", cStringEscapes, 'a', '\a'},
        {"C string", cStringEscapes, 'b', '\b'},
        {"C string", cStringEscapes, 'f', '\f'},
        {"C string", cStringEscapes, 'v', '\v'},
        {"C string", cStringEscapes, '"', '"'},
        {"C string", cStringEscapes, '\\', '\\'},
        {"C string", cStringEscapes, '\'', '\''},
        {"C string", cStringEscapes, '?', '?'},
        {"C string", cStringEscapes, 's', std::nullopt},
        {"C string", cStringEscapes, 'x', std::nullopt}, // numeric: the reader's own
        {"C string", cStringEscapes, '0', std::nullopt},
    };
    for (const auto& c : cases) {
        // Starting from a std::string makes the last + append the letter; a failing row then reads
        // like JSON \n.
        const std::string label = c.format + " \\" + c.letter;
        EXPECT_EQ(escapedCharacter(c.letter, c.table), c.character) << label;
        // Writing is the reverse of reading.
        if (c.character) {
            EXPECT_EQ(escapeLetter(*c.character, c.table), c.letter) << label;
        }
    }
    // An absent letter means the character needs no escape in that format. A space has one in
    // desktop entries but not in C strings, and for the double quote it is the other way round.
    EXPECT_EQ(escapeLetter('a', desktopEntryEscapes), std::nullopt);
    EXPECT_EQ(escapeLetter('"', desktopEntryEscapes), std::nullopt);
    EXPECT_EQ(escapeLetter(' ', cStringEscapes), std::nullopt);
}

} // namespace
} // namespace lumivale
