#include "LumivaleController/L10n/FormatPlaceholders.h"

namespace lumivale {

std::vector<std::string> formatPlaceholders(std::string_view format) {
    constexpr std::string_view flagsAndDigits = "0123456789$#-+ '.*";
    constexpr std::string_view lengthModifiers = "hlLqjzt";
    std::vector<std::string> result;
    std::size_t i = 0;
    while ((i = format.find('%', i)) != std::string_view::npos) {
        if (i + 1 < format.size() && format[i + 1] == '%') {
            i += 2;
            continue;
        }
        std::size_t end = i + 1;
        while (end < format.size() && flagsAndDigits.find(format[end]) != std::string_view::npos) ++end;
        while (end < format.size() && lengthModifiers.find(format[end]) != std::string_view::npos) ++end;
        if (end < format.size()) ++end; // the conversion character
        result.emplace_back(format.substr(i, end - i));
        i = end;
    }
    return result;
}

} // namespace lumivale
