#include "Platform/FileSystem/UserFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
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

UserFolders UserFolders::resolve(const Environment& environment, const PasswordHome& passwordHome) {
    UserFolders folders;
    auto home = absolute(environment("HOME"));
    if (!home) home = absolute(passwordHome());
    folders.home = home.value_or(noHome);
    folders.configHome = absolute(environment("XDG_CONFIG_HOME")).value_or(folders.home / ".config");
    folders.dataHome = absolute(environment("XDG_DATA_HOME")).value_or(folders.home / ".local/share");
    return folders;
}

UserFolders UserFolders::current() {
    return resolve(
        [](const char* name) -> std::optional<std::string> {
            const char* value = std::getenv(name);
            if (value == nullptr) return std::nullopt;
            return std::string(value);
        },
        passwordDatabaseHome);
}

} // namespace lumivale
