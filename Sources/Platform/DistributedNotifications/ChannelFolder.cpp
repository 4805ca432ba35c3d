#include "Platform/DistributedNotifications/ChannelFolder.h"
#include "Platform/SystemError/ErrnoText.h"

#include "Platform/DistributedNotifications/ChannelError.h"

#include "Platform/FileDescriptor/UniqueFd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace lumivale::notifications {

std::optional<std::filesystem::path> channelFolder(const std::optional<std::filesystem::path>& runtimeDirectory,
                                                   std::string_view bundleID) {
    if (!runtimeDirectory || !runtimeDirectory->is_absolute()) return std::nullopt;
    if (bundleID.empty() || bundleID == "." || bundleID == ".." || bundleID.find('/') != std::string_view::npos ||
        bundleID.find('\0') != std::string_view::npos)
        return std::nullopt;
    return *runtimeDirectory / std::string(bundleID);
}

std::filesystem::path channelSocketPath(const std::filesystem::path& folder) { return folder / "notifications.sock"; }

bool isPrivateFolder(const std::filesystem::path& folder, uid_t owner) {
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0) return false;
    return S_ISDIR(status.st_mode) && status.st_uid == owner && (status.st_mode & 077) == 0;
}

FolderPrivacy closeFolderToOthers(const std::filesystem::path& folder, uid_t owner) noexcept {
    const UniqueFd handle(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!handle) return errno == ENOENT ? FolderPrivacy::missing : FolderPrivacy::notClosable;
    struct stat status {};
    if (::fstat(handle.get(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != owner)
        return FolderPrivacy::notClosable;
    if ((status.st_mode & 077) != 0 && ::fchmod(handle.get(), 0700) != 0) return FolderPrivacy::notClosable;
    return FolderPrivacy::closed;
}

std::string notPrivateProblem(const std::filesystem::path& folder) {
    return folder.string() + " is not a folder of this user closed to others; refusing to use it for the channel";
}

void preparePrivateFolder(const std::filesystem::path& folder, uid_t owner) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        throw ChannelError(failedTo("create", folder.native(), errno));
    if (closeFolderToOthers(folder, owner) != FolderPrivacy::closed || !isPrivateFolder(folder, owner))
        throw ChannelError(notPrivateProblem(folder));
}

} // namespace lumivale::notifications
