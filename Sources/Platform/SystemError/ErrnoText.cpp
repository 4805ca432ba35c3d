#include "Platform/SystemError/ErrnoText.h"

#include <system_error>

namespace lumivale {

std::string errnoText(int error) { return std::generic_category().message(error); }

std::string failedTo(std::string_view verb, std::string_view what, std::string_view reason) {
    std::string text = "Failed to ";
    text.append(verb);
    if (!what.empty()) text.append(" ").append(what);
    return text.append(": ").append(reason);
}

std::string failedTo(std::string_view verb, std::string_view what, int error) {
    return failedTo(verb, what, errnoText(error));
}

} // namespace lumivale
