// The path of this process's own executable, from /proc/self/exe; empty when it cannot be read.
#pragma once

#include "Platform/ProcessInspection/ExecutablePath.h"

#include <unistd.h>

#include <string>

namespace lumivale::process {

// The executable a /proc/<pid>/exe link names, without the mark of a file replaced meanwhile, so
// that what is written down (an autostart entry, a hook) names a program that can be started.
inline std::string executableAt(const char* exeLink) {
    std::string buffer(4096, '\0');
    const ssize_t length = ::readlink(exeLink, buffer.data(), buffer.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) return {};
    buffer.resize(static_cast<std::size_t>(length));
    return std::string(withoutReplacedMark(buffer));
}

inline std::string ownExecutable() { return executableAt("/proc/self/exe"); }

} // namespace lumivale::process
