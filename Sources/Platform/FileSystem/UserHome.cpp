#include "Platform/FileSystem/UserHome.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace lumivale {

std::filesystem::path currentUserHome() {
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') return home;
    std::string buffer(16384, '\0');
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/')
        return found->pw_dir;
    return "/nonexistent";
}

} // namespace lumivale
