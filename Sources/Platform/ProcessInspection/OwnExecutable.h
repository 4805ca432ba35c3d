// The path of this process's own executable, from /proc/self/exe; empty when it cannot be read.
#pragma once

#include <unistd.h>

#include <string>

namespace lumivale::process {

inline std::string ownExecutable() {
    std::string buffer(4096, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) return {};
    buffer.resize(static_cast<std::size_t>(length));
    return buffer;
}

} // namespace lumivale::process
