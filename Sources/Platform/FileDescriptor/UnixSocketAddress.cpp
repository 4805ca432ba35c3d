/*
 * Copies a path into a zeroed socket address after checking its length.
 */
#include "Platform/FileDescriptor/UnixSocketAddress.h"

#include <cstring>

namespace lumivale {

std::optional<sockaddr_un> unixSocketAddress(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string& text = path.native();
    // With Linux's 108-byte sun_path, 107 bytes fit beside the terminating null; 108 do not.
    if (text.empty() || text.size() >= sizeof address.sun_path) return std::nullopt;
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return address;
}

} // namespace lumivale
