#include "LumivaleXPC/LumivaleBuildConfig.h"

#include "CLumivaleConfig/LumivaleConfig.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace lumivale::LumivaleBuildConfig {

namespace {

// The home folder: $HOME when it is an absolute path, else the password database's entry.
std::string homeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return home;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr)
        return found->pw_dir;
    return {};
}

} // namespace

const std::string& bundleID() {
    static const std::string value = lumivale_config_bundle_id();
    return value;
}

const std::string& teamID() {
    static const std::string value = lumivale_config_team_id();
    return value;
}

const std::string& appName() {
    static const std::string value = lumivale_config_app_name();
    return value;
}

const std::string& supportFolderName() {
    static const std::string value = appName();
    return value;
}

std::filesystem::path supportDirectory(std::optional<std::string_view> xdgDataHome, std::string_view home) {
    // The XDG base-directory rules ignore a relative value: it would depend on the working folder.
    if (xdgDataHome && !xdgDataHome->empty() && xdgDataHome->front() == '/')
        return std::filesystem::path(*xdgDataHome) / supportFolderName();
    const std::filesystem::path base = !home.empty() && home.front() == '/' ? std::filesystem::path(home) : "/";
    return base / ".local" / "share" / supportFolderName();
}

std::filesystem::path supportDirectory() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    return supportDirectory(xdg ? std::optional<std::string_view>(xdg) : std::nullopt, homeFolder());
}

} // namespace lumivale::LumivaleBuildConfig
