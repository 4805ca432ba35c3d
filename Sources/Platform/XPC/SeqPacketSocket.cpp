#include "Platform/XPC/SeqPacketSocket.h"

#include "Platform/FileDescriptor/UnixSocketAddress.h"

#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace lumivale::xpc {

SystemCallResult<UniqueFd> connectSeqPacket(const std::filesystem::path& path) {
    const auto address = unixSocketAddress(path);
    if (!address) return SystemCallError{"connect", ENAMETOOLONG};
    UniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd) return SystemCallError{"socket", errno};
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0)
        return SystemCallError{"connect", errno};
    return fd;
}

SystemCallResult<codesign::PeerCredentials> peerCredentials(int fd) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return SystemCallError{"getsockopt", errno};
    return codesign::PeerCredentials{credentials.pid, credentials.uid, credentials.gid};
}

int sendPacket(int fd, std::string_view packet) {
    for (;;) {
        const ssize_t sent = ::send(fd, packet.data(), packet.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent >= 0) return 0; // a packet is sent whole or not at all
        if (errno != EINTR) return errno;
    }
}

Received receivePacket(int fd, std::vector<char>& buffer) {
    // One byte more than the limit: a packet that fills it is over the limit even when the kernel
    // does not report truncation.
    if (buffer.size() != maxPacketSize + 1) buffer.resize(maxPacketSize + 1);
    for (;;) {
        iovec vector{buffer.data(), buffer.size()};
        msghdr message{};
        message.msg_iov = &vector;
        message.msg_iovlen = 1;
        const ssize_t received = ::recvmsg(fd, &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
        if (received < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return {Received::Status::wouldBlock, {}, 0};
            if (errno == ECONNRESET) return {Received::Status::closed, {}, errno};
            return {Received::Status::failed, {}, errno};
        }
        // We never send empty packets, so zero bytes is the end of the connection.
        if (received == 0) return {Received::Status::closed, {}, 0};
        if ((message.msg_flags & MSG_TRUNC) != 0 || static_cast<std::size_t>(received) > maxPacketSize)
            return {Received::Status::oversize, {}, 0};
        return {Received::Status::packet, std::string_view(buffer.data(), static_cast<std::size_t>(received)), 0};
    }
}

} // namespace lumivale::xpc
