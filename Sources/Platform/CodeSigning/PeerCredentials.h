// Who is at the other end of a local socket, as the kernel reports it (SO_PEERCRED).
#pragma once

#include <sys/types.h>

namespace lumivale::codesign {

struct PeerCredentials {
    pid_t pid = 0;
    uid_t uid = 0;
    gid_t gid = 0;

    friend bool operator==(const PeerCredentials&, const PeerCredentials&) = default;
};

} // namespace lumivale::codesign
