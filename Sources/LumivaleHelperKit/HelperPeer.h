// The helper's record of one client connection: who is on the other end, its request budget, and
// the window that keeps its refusals from flooding the log. The connection's request handler and
// every request it hands to the service share one instance; everything but the identity is touched
// only on the daemon's main thread.
#pragma once

#include "LumivaleCore/LineThrottle.h"
#include "LumivaleCore/TokenBucket.h"

#include <sys/types.h>

#include <cstdint>

namespace lumivale {

struct HelperPeer {
    // Every connection may send 20 acquire, renew, release or emergency-floor requests in a burst,
    // then 2 a second.
    static constexpr double bucketCapacity = 20;
    static constexpr double bucketRefillPerSecond = 2;

    const std::int32_t pid; // read from the connection when it was accepted
    const uid_t uid;
    TokenBucket bucket = TokenBucket(bucketCapacity, bucketRefillPerSecond);
    LineThrottle refusals = LineThrottle();
};

} // namespace lumivale
