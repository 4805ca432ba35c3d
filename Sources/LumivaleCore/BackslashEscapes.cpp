#include "LumivaleCore/BackslashEscapes.h"

#include <algorithm>

namespace lumivale {

std::optional<char> escapedCharacter(char letter, BackslashEscapes table) {
    const auto found =
        std::find_if(table.begin(), table.end(), [letter](const BackslashEscape& e) { return e.letter == letter; });
    if (found == table.end()) return std::nullopt;
    return found->character;
}

std::optional<char> escapeLetter(char character, BackslashEscapes table) {
    const auto found = std::find_if(table.begin(), table.end(),
                                    [character](const BackslashEscape& e) { return e.character == character; });
    if (found == table.end()) return std::nullopt;
    return found->letter;
}

} // namespace lumivale
