// The system calls of the transport's sockets: one packet per message, never blocking, never
// raising SIGPIPE, every descriptor close-on-exec.
#pragma once

#include "Platform/CodeSigning/PeerCredentials.h"
#include "Platform/FileDescriptor/UniqueFd.h"
#include "Platform/SystemError/ErrnoText.h"
#include "Platform/SystemError/SystemCallError.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumivale::xpc {

// The largest message either end sends or accepts, in bytes.
inline constexpr std::size_t maxPacketSize = 64 * 1024;

// A connected, non-blocking SOCK_SEQPACKET socket to `path`, or the failing call ("socket" or
// "connect"). AF_UNIX connects at once or fails (ENOENT, ECONNREFUSED, EAGAIN when the backlog is
// full).
SystemCallResult<UniqueFd> connectSeqPacket(const std::filesystem::path& path);

// The credentials the kernel recorded for the socket's peer, or the failed getsockopt.
SystemCallResult<codesign::PeerCredentials> peerCredentials(int fd);

// Sends one packet; 0 or the errno (EAGAIN when the peer is not reading, EPIPE when it is gone).
int sendPacket(int fd, std::string_view packet);

struct Received {
    enum class Status { packet, wouldBlock, closed, oversize, failed };
    Status status;
    std::string_view packet; // valid until the next receive into the same buffer
    int error = 0;
};
// Receives one packet into `buffer` (grown to maxPacketSize + 1 bytes on first use).
Received receivePacket(int fd, std::vector<char>& buffer);

} // namespace lumivale::xpc
