#include "LumivaleApp/Shell/LaunchArguments.h"

#include <algorithm>
#include <cctype>

namespace lumivale::app {

namespace {

bool hasLumivaleScheme(std::string_view text) {
    constexpr std::string_view scheme = "lumivale:";
    if (text.size() < scheme.size()) return false;
    for (std::size_t i = 0; i < scheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != scheme[i]) return false;
    return true;
}

} // namespace

LaunchArguments LaunchArguments::parse(int argc, const char* const* argv) {
    LaunchArguments arguments;
    for (int i = 0; i < argc; ++i) {
        if (argv[i] == nullptr) continue;
        arguments.all.emplace_back(argv[i]);
        if (i > 0 && argv[i] == simulatedMachineOption && i + 1 < argc && argv[i + 1] != nullptr) {
            arguments.simulatedMachine = argv[i + 1];
            arguments.all.emplace_back(argv[++i]);
            continue;
        }
        // The first URL wins; the desktop passes one per start.
        if (i > 0 && !arguments.url && hasLumivaleScheme(argv[i])) arguments.url = argv[i];
    }
    return arguments;
}

bool LaunchArguments::has(std::string_view option) const {
    return std::find(all.begin(), all.end(), option) != all.end();
}

} // namespace lumivale::app
