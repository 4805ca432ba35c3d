#include "Platform/SystemError/ErrnoText.h"

#include <system_error>

namespace lumivale {

std::string errnoText(int error) { return std::generic_category().message(error); }

std::string failedTo(std::string_view verb, std::string_view what, int error) {
    std::string text = "Failed to ";
    text.append(verb).append(" ").append(what).append(": ").append(errnoText(error));
    return text;
}

} // namespace lumivale
