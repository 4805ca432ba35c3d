// The error of an operation made of system calls (binding a socket, connecting it): the call that
// failed, named as a report names it, and its errno.
#pragma once

#include "Platform/SystemError/ErrnoText.h"
#include "Platform/SystemError/Result.h"

#include <string>
#include <string_view>

namespace lumivale {

struct SystemCallError {
    std::string_view call; // a verb with static storage: "bind", "inspect", "connect", "socket"
    int code = 0;          // the errno value

    // "Failed to <call> <what>: <errno text>".
    std::string about(std::string_view what) const { return failedTo(call, what, code); }

    friend bool operator==(const SystemCallError&, const SystemCallError&) = default;
};

// A value, or the failed call that prevented it.
template <class T> using SystemCallResult = Result<T, SystemCallError>;

} // namespace lumivale
