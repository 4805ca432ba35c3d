#include "Platform/DistributedNotifications/ChannelFolder.h"
#include "Platform/SystemError/ErrnoText.h"

#include "Platform/DistributedNotifications/ChannelError.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace lumivale::notifications {

std::optional<std::string> runtimeDirectoryFromEnvironment() {
    const char* value = std::getenv("XDG_RUNTIME_DIR");
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
}

std::optional<std::filesystem::path> channelFolder(const std::optional<std::string>& runtimeDirectory,
                                                   std::string_view bundleID) {
    if (!runtimeDirectory || runtimeDirectory->empty() || runtimeDirectory->front() != '/') return std::nullopt;
    if (bundleID.empty() || bundleID == "." || bundleID == ".." || bundleID.find('/') != std::string_view::npos ||
        bundleID.find('\0') != std::string_view::npos)
        return std::nullopt;
    return std::filesystem::path(*runtimeDirectory) / std::string(bundleID);
}

std::filesystem::path channelSocketPath(const std::filesystem::path& folder) { return folder / "notifications.sock"; }

bool isPrivateFolder(const std::filesystem::path& folder, uid_t owner) {
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0) return false;
    return S_ISDIR(status.st_mode) && status.st_uid == owner && (status.st_mode & 077) == 0;
}

void preparePrivateFolder(const std::filesystem::path& folder, uid_t owner) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        throw ChannelError(failedTo("create", folder.native(), errno));
    if (!isPrivateFolder(folder, owner))
        throw ChannelError(folder.string() +
                           " is not a folder of this user closed to others; refusing to use it for the channel");
}

} // namespace lumivale::notifications
