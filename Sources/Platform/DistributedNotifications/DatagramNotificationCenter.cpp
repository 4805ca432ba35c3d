#include "Platform/DistributedNotifications/DatagramNotificationCenter.h"
#include "Platform/SystemError/ErrnoText.h"

#include "Platform/DistributedNotifications/ChannelError.h"
#include "Platform/DistributedNotifications/ChannelFolder.h"
#include "Platform/DistributedNotifications/Notification.h"
#include "Platform/FileDescriptor/UnixSocketAddress.h"

#include <sys/socket.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace lumivale::notifications {

namespace {

constexpr std::size_t batchLimit = 64;
// Room for the sender's credentials and for descriptors a sender might attach (which are closed).
constexpr std::size_t controlSize = CMSG_SPACE(sizeof(ucred)) + CMSG_SPACE(16 * sizeof(int));

[[noreturn]] void fail(const std::string& what, const std::filesystem::path& path) {
    throw ChannelError(failedTo(what, path.native(), errno));
}

// A socket file left by a receiver that is gone refuses connections; a live one accepts them.
void removeStaleSocket(const std::filesystem::path& path, const sockaddr_un& address) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        if (errno == ENOENT) return;
        fail("inspect", path);
    }
    if (!S_ISSOCK(status.st_mode))
        throw ChannelError(path.string() + " exists and is not a socket; refusing to replace it");
    const UniqueFd probe(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!probe) fail("create a socket to probe", path);
    if (::connect(probe.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        throw ChannelError("Another receiver is already listening on " + path.string());
    if (errno != ECONNREFUSED) fail("probe", path);
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) fail("remove the stale socket", path);
}

} // namespace

DatagramNotificationCenter::DatagramNotificationCenter(const std::filesystem::path& folder, uid_t owner,
                                                       uid_t acceptedSender)
    : socketPath_(channelSocketPath(folder)), acceptedSender_(acceptedSender), buffer_(maxDatagramSize) {
    preparePrivateFolder(folder, owner);
    const auto address = unixSocketAddress(socketPath_);
    if (!address) throw ChannelError("The socket path " + socketPath_.string() + " is too long");
    removeStaleSocket(socketPath_, *address);

    socket_ = UniqueFd(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socket_) fail("create the socket for", socketPath_);
    const int on = 1;
    if (::setsockopt(socket_.get(), SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0)
        fail("ask for sender credentials on", socketPath_);
    auto bound = BoundSocketPath::bind(socket_.get(), socketPath_);
    if (!bound.ok()) throw ChannelError(bound.error().about(socketPath_.native()));
    boundSocket_ = std::move(bound).value();
}

DatagramNotificationCenter::~DatagramNotificationCenter() = default;

void DatagramNotificationCenter::dispatchPending() noexcept {
    for (std::size_t received = 0; received < batchLimit; ++received) {
        iovec data{buffer_.data(), buffer_.size()};
        alignas(cmsghdr) char control[controlSize];
        msghdr message{};
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t length = ::recvmsg(socket_.get(), &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
        if (length < 0) {
            if (errno == EINTR) continue;
            return; // EAGAIN: nothing more waits
        }

        const ucred* credentials = nullptr;
        for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr; header = CMSG_NXTHDR(&message, header)) {
            if (header->cmsg_level != SOL_SOCKET) continue;
            if (header->cmsg_type == SCM_CREDENTIALS && header->cmsg_len == CMSG_LEN(sizeof(ucred))) {
                credentials = reinterpret_cast<const ucred*>(CMSG_DATA(header));
            } else if (header->cmsg_type == SCM_RIGHTS) {
                // Nobody sends descriptors on this channel; never keep one that arrives.
                const std::size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
                for (std::size_t i = 0; i < count; ++i) {
                    int fd;
                    std::memcpy(&fd, CMSG_DATA(header) + i * sizeof(int), sizeof fd);
                    ::close(fd);
                }
            }
        }

        if (credentials == nullptr || credentials->uid != acceptedSender_) {
            ++counts_.foreign;
            continue;
        }
        if ((message.msg_flags & MSG_TRUNC) != 0) {
            ++counts_.oversize;
            continue;
        }
        auto notification = decodeDatagram(std::string_view(buffer_.data(), static_cast<std::size_t>(length)));
        if (!notification) {
            ++counts_.malformed;
            continue;
        }
        notification->senderPID = credentials->pid;
        ++counts_.dispatched;
        observers_.dispatch(*notification);
    }
}

Observation DatagramNotificationCenter::addObserver(std::string name, Observer observer) {
    return observers_.add(std::move(name), std::move(observer));
}

} // namespace lumivale::notifications
