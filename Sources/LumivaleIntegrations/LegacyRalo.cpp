#include "LumivaleIntegrations/LegacyRalo.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace lumivale::LegacyRalo {

namespace {

constexpr std::array<std::string_view, 3> bundleNames{"Ralo.app", "R\u00e1lo.app", "Lumivale.app"};
constexpr std::array<std::string_view, 2> cliNames{"ralo", "lumivale"};

template <std::size_t N> bool contains(const std::array<std::string_view, N>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The path's components as the file system names them: repeated and trailing slashes make no
// empty components; a leading "/" is a component of its own.
std::vector<std::string_view> components(std::string_view path) {
    std::vector<std::string_view> parts;
    if (path.starts_with('/')) parts.push_back("/");
    std::size_t start = 0;
    while (start < path.size()) {
        const auto end = std::min(path.find('/', start), path.size());
        if (end > start) parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

} // namespace

bool isAppBundleCLI(std::string_view path) {
    const auto parts = components(path);
    if (parts.empty() || !contains(cliNames, parts.back())) return false;
    return std::any_of(parts.begin(), parts.end() - 1,
                       [](std::string_view part) { return contains(bundleNames, part); });
}

bool removeStaleCLILink(const std::filesystem::path& binDir) noexcept {
    try {
        const auto link = binDir / std::string(cliName);
        std::string target(4096, '\0');
        const ssize_t length = ::readlink(link.c_str(), target.data(), target.size());
        if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) return false; // no link, or cut short
        target.resize(static_cast<std::size_t>(length));
        if (!isAppBundleCLI(target)) return false;
        return ::unlink(link.c_str()) == 0;
    } catch (...) {
        return false;
    }
}

} // namespace lumivale::LegacyRalo
