#include "LumivaleCLI/TerminalSafeJSON.h"

#include <cstdint>

namespace lumivale::cli {

namespace {

bool mustEscape(std::uint32_t codePoint) {
    return codePoint == 0x7F || (codePoint >= 0x80 && codePoint <= 0x9F) || // DEL, C1 controls
           codePoint == 0x2028 || codePoint == 0x2029 ||                    // line, paragraph separator
           (codePoint >= 0x202A && codePoint <= 0x202E) ||                  // bidi embeddings, overrides
           (codePoint >= 0x2066 && codePoint <= 0x2069);                    // bidi isolates
}

std::string escaped(std::uint32_t codePoint) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string text = "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) text += hex[(codePoint >> shift) & 0xF];
    return text;
}

} // namespace

std::string terminalSafeJSON(std::string_view json) {
    std::string out;
    out.reserve(json.size());
    for (std::size_t i = 0; i < json.size();) {
        const auto byte = static_cast<unsigned char>(json[i]);
        // Every character to escape is one, two or three bytes long; longer ones are copied.
        std::size_t length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
        if (i + length > json.size()) length = json.size() - i; // not valid UTF-8: copied as it is
        std::uint32_t codePoint = byte;
        if (length == 2) codePoint = ((byte & 0x1Fu) << 6) | (static_cast<unsigned char>(json[i + 1]) & 0x3Fu);
        if (length == 3)
            codePoint = ((byte & 0x0Fu) << 12) | ((static_cast<unsigned char>(json[i + 1]) & 0x3Fu) << 6) |
                        (static_cast<unsigned char>(json[i + 2]) & 0x3Fu);
        if (length <= 3 && mustEscape(codePoint)) out += escaped(codePoint);
        else out.append(json.substr(i, length));
        i += length;
    }
    return out;
}

} // namespace lumivale::cli
