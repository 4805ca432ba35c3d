/*
 * Receives a simulated machine's power events over a Unix datagram socket. The constructor clears
 * away an old socket, creates a new one and binds it, so datagrams can queue before anyone
 * listens. Once started, the event loop calls back when the socket is readable, and the callback
 * drains it and delivers the decoded events in order of arrival. Stopping only drops the watch;
 * the socket stays bound until the object is destroyed.
 */
#include "Platform/PowerManagement/SimulatedPowerEventSource.h"

#include "Platform/FileDescriptor/UnixSocketAddress.h"
#include "Platform/SystemError/ErrnoText.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace lumivale {

SimulatedPowerEventSource::SimulatedPowerEventSource(const SimulatedMachine& machine)
    : path_(machine.eventSocketPath()) {
    // Checked before anything on disk is touched, because a Unix socket address holds only a
    // short, fixed-size path.
    if (!unixSocketAddress(path_)) throw SimulatedMachineError("socket path too long: " + path_.string());

    struct stat existing {};
    // lstat does not follow symbolic links, so a link in this place is seen as a link and refused,
    // even if it points to a socket.
    if (::lstat(path_.c_str(), &existing) == 0) {
        if (!S_ISSOCK(existing.st_mode)) throw SimulatedMachineError(failedTo("replace", path_.native(), EEXIST));
        // ENOENT is fine here: the old socket went away between the two calls, which is the wanted
        // result.
        if (::unlink(path_.c_str()) < 0 && errno != ENOENT)
            throw SimulatedMachineError(failedTo("remove", path_.native(), errno));
    } else if (errno != ENOENT) {
        throw SimulatedMachineError(failedTo("inspect", path_.native(), errno));
    }
    socket_ = UniqueFd{::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)};
    if (!socket_) throw SimulatedMachineError(failedTo("make a socket for", path_.native(), errno));
    // Switched on before the bind, so no datagram can arrive without the sender's credentials;
    // readEvents drops messages that lack them.
    int on = 1;
    if (::setsockopt(socket_.get(), SOL_SOCKET, SO_PASSCRED, &on, sizeof on) < 0)
        throw SimulatedMachineError(failedTo("ask for sender credentials on", path_.native(), errno));
    auto bound = BoundSocketPath::bind(socket_.get(), path_);
    if (!bound.ok()) throw SimulatedMachineError(bound.error().about(path_.native()));
    boundSocket_ = std::move(bound).value();
}

SimulatedPowerEventSource::~SimulatedPowerEventSource() = default;

void SimulatedPowerEventSource::start(timers::EventLoop& loop, Deliver deliver) {
    // The callback holds a plain pointer to this object. The watch is the last member and so is
    // destroyed first, before the socket it watches.
    watch_ = timers::DescriptorWatch::readable(loop, socket_.get(), [this, deliver = std::move(deliver)] {
        for (const PowerEvent& event : readEvents()) deliver(event);
    });
}

std::vector<PowerEvent> SimulatedPowerEventSource::readEvents() {
    std::vector<PowerEvent> events;
    const uid_t self = ::geteuid();
    for (;;) {
        std::array<char, 1024> buffer{};
        // Room for one credentials record, aligned because the kernel writes cmsghdr structures
        // into it.
        alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(ucred))> control{};
        iovec vector{buffer.data(), buffer.size()};
        msghdr header{};
        header.msg_iov = &vector;
        header.msg_iovlen = 1;
        header.msg_control = control.data();
        header.msg_controllen = control.size();
        ssize_t n = ::recvmsg(socket_.get(), &header, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
        if (n < 0) {
            if (errno == EINTR) continue;
            break; // EAGAIN: drained
        }
        const ucred* credentials = nullptr;
        for (cmsghdr* message = CMSG_FIRSTHDR(&header); message; message = CMSG_NXTHDR(&header, message)) {
            if (message->cmsg_level != SOL_SOCKET) continue;
            if (message->cmsg_type == SCM_CREDENTIALS) {
                credentials = reinterpret_cast<const ucred*>(CMSG_DATA(message));
            } else if (message->cmsg_type == SCM_RIGHTS) {
                // Descriptors nobody asked for are closed at once.
                const std::size_t count = (message->cmsg_len - CMSG_LEN(0)) / sizeof(int);
                // The count is the payload size divided by the size of an int: with a 16-byte
                // header, a cmsg_len of 24 means 2 descriptors. Each is copied out with memcpy, as
                // CMSG_DATA need not be aligned for an int.
                for (std::size_t i = 0; i < count; ++i) {
                    int received = -1;
                    std::memcpy(&received, CMSG_DATA(message) + i * sizeof(int), sizeof received);
                    ::close(received);
                }
            }
        }
        // A datagram over 1024 bytes is dropped whole rather than decoded in part. This test comes
        // after the loop above, so descriptors that came with a dropped message are still closed.
        if (header.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) continue;
        if (!credentials || (credentials->uid != self && credentials->uid != 0)) continue;
        if (auto event = decodeSimulatedEvent(std::string_view{buffer.data(), static_cast<std::size_t>(n)}))
            events.push_back(std::move(*event));
    }
    return events;
}

} // namespace lumivale
