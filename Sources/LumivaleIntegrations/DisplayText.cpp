#include "LumivaleIntegrations/DisplayText.h"

#include "Platform/UnicodeText/UnicodeText.h"

#include <algorithm>

namespace lumivale::DisplayText {

std::string sanitized(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (const char32_t scalar : unicode::scalars(text)) {
        if (unicode::isControl(scalar) || unicode::isLineOrParagraphSeparator(scalar) ||
            std::find(bidirectionalFormatting.begin(), bidirectionalFormatting.end(), scalar) !=
                bidirectionalFormatting.end())
            continue;
        result += unicode::utf8(scalar);
    }
    return result;
}

} // namespace lumivale::DisplayText
