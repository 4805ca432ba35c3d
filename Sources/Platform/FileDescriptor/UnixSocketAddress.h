// The address of a Unix socket at a path, for bind, connect and sendto.
#pragma once

#include <sys/socket.h>
#include <sys/un.h>

#include <filesystem>
#include <optional>

namespace lumivale {

// Absent when the path is empty or does not fit the address: a longer path would be cut short
// silently and name another socket.
std::optional<sockaddr_un> unixSocketAddress(const std::filesystem::path& path);

} // namespace lumivale
