#include "Platform/UserDefaults/DefaultsFolder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace lumivale::defaults {

std::optional<std::string> environmentValue(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
}

std::optional<std::string> homeFromPasswordDatabase() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* result = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &result) != 0 || result == nullptr ||
        result->pw_dir == nullptr || *result->pw_dir == '\0')
        return std::nullopt;
    return std::string(result->pw_dir);
}

std::optional<std::filesystem::path> configHome(const std::optional<std::string>& xdgConfigHome,
                                                const std::optional<std::string>& home) {
    if (xdgConfigHome && xdgConfigHome->starts_with('/')) return std::filesystem::path(*xdgConfigHome);
    if (home && home->starts_with('/')) return std::filesystem::path(*home) / ".config";
    return std::nullopt;
}

bool isPlainFileName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

DefaultsFolder::DefaultsFolder(std::optional<std::filesystem::path> folder, AtomicWriter writer)
    : folder_(std::move(folder)), writer_(std::move(writer)) {}

DefaultsFolder DefaultsFolder::forProduct(std::string_view bundleID, AtomicWriter writer) {
    auto home = environmentValue("HOME");
    if (!home) home = homeFromPasswordDatabase();
    auto base = configHome(environmentValue("XDG_CONFIG_HOME"), home);
    if (!base || !isPlainFileName(bundleID)) return DefaultsFolder(std::nullopt, std::move(writer));
    return DefaultsFolder(*base / std::string(bundleID), std::move(writer));
}

std::shared_ptr<UserDefaults> DefaultsFolder::suite(std::string_view domain) const {
    // The domain becomes a file name; a name with a slash could reach outside the folder.
    if (!folder_ || !isPlainFileName(domain)) return nullptr;
    return std::make_shared<FileUserDefaults>(*folder_ / (std::string(domain) + ".json"), writer_);
}

} // namespace lumivale::defaults
