#include "Platform/FileSystem/UserFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <vector>

namespace lumivale {

namespace {

// The XDG base-directory rules ignore a relative value: it would depend on the working folder.
std::optional<std::filesystem::path> absolute(const std::optional<std::string>& value) {
    if (!value || !value->starts_with('/')) return std::nullopt;
    return std::filesystem::path(*value);
}

std::optional<std::string> passwordDatabaseHome() {
    const long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_dir == nullptr)
        return std::nullopt;
    return std::string(found->pw_dir);
}

} // namespace

std::vector<std::filesystem::path> UserFolders::searchList(const std::optional<std::string>& value,
                                                           std::string_view fallback) {
    const std::string_view list = value && !value->empty() ? std::string_view(*value) : fallback;
    std::vector<std::filesystem::path> folders;
    std::size_t start = 0;
    while (start <= list.size()) {
        auto end = list.find(':', start);
        if (end == std::string_view::npos) end = list.size();
        if (const auto part = list.substr(start, end - start); part.starts_with('/')) folders.emplace_back(part);
        start = end + 1;
    }
    return folders;
}

UserFolders UserFolders::resolve(const Environment& environment, const PasswordHome& passwordHome) {
    UserFolders folders;
    auto home = absolute(environment("HOME"));
    if (!home) home = absolute(passwordHome());
    folders.home = home.value_or(noHome);
    folders.configHome = absolute(environment("XDG_CONFIG_HOME")).value_or(folders.home / ".config");
    folders.dataHome = absolute(environment("XDG_DATA_HOME")).value_or(folders.home / ".local/share");
    folders.runtimeDirectory = absolute(environment("XDG_RUNTIME_DIR"));
    folders.dataDirectories = searchList(environment("XDG_DATA_DIRS"), "/usr/local/share:/usr/share");
    folders.configDirectories = searchList(environment("XDG_CONFIG_DIRS"), "/etc/xdg");
    return folders;
}

UserFolders UserFolders::fromEnvironment() { return resolve(processEnvironment, passwordDatabaseHome); }

std::optional<std::string> processEnvironment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

} // namespace lumivale
