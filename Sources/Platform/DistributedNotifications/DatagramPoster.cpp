#include "Platform/DistributedNotifications/DatagramPoster.h"

#include "Platform/DistributedNotifications/ChannelFolder.h"
#include "Platform/DistributedNotifications/Notification.h"
#include "Platform/FileDescriptor/UniqueFd.h"
#include "Platform/FileDescriptor/UnixSocketAddress.h"

#include <sys/socket.h>
#include <sys/stat.h>

#include <cerrno>

namespace lumivale::notifications {

DatagramPoster::DatagramPoster(std::optional<std::filesystem::path> folder, uid_t owner)
    : folder_(std::move(folder)), owner_(owner) {}

PostOutcome DatagramPoster::post(const Notification& notification) noexcept {
    try {
        // A folder that another user could have prepared may hold a socket that is not our receiver.
        // Our own folder whose mode was changed is closed again: the receiver in it is still ours.
        if (!folder_ || closeFolderToOthers(*folder_, owner_) != FolderPrivacy::closed) return PostOutcome::noReceiver;
        const auto socketPath = channelSocketPath(*folder_);
        // While the folder was open to others, another user may have put a socket of theirs there.
        struct stat status {};
        if (::lstat(socketPath.c_str(), &status) == 0 && (!S_ISSOCK(status.st_mode) || status.st_uid != owner_))
            return PostOutcome::noReceiver;
        const auto address = unixSocketAddress(socketPath);
        if (!address) return PostOutcome::noReceiver;

        const std::string bytes = encodeDatagram(notification);
        if (bytes.size() > maxDatagramSize) return PostOutcome::dropped;

        const UniqueFd socket(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (!socket) return PostOutcome::dropped;
        const ssize_t sent = ::sendto(socket.get(), bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                                      reinterpret_cast<const sockaddr*>(&*address), sizeof *address);
        if (sent == static_cast<ssize_t>(bytes.size())) return PostOutcome::delivered;
        if (sent < 0 && (errno == ENOENT || errno == ECONNREFUSED || errno == ENOTDIR)) return PostOutcome::noReceiver;
        return PostOutcome::dropped;
    } catch (...) {
        // Encoding failures and allocation failures alike: posting never fails its caller.
        return PostOutcome::dropped;
    }
}

} // namespace lumivale::notifications
