// The helper's record of one client connection: the peer's process ID and its request budget. The
// connection's request handler and every request it hands to the service share one instance; the
// budget is touched only on the daemon's main thread.
#pragma once

#include "LumivaleCore/TokenBucket.h"

#include <cstdint>

namespace lumivale {

struct HelperPeer {
    // Every connection may send 20 acquire, renew or release requests in a burst, then 2 a second.
    static constexpr double bucketCapacity = 20;
    static constexpr double bucketRefillPerSecond = 2;

    HelperPeer(std::int32_t pid, TokenBucket bucket) : pid(pid), bucket(bucket) {}

    const std::int32_t pid; // read from the connection when it was accepted
    TokenBucket bucket;
};

} // namespace lumivale
