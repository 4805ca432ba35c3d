// One client's claim on keeping the machine awake, held at the helper until its expiry instant.
#pragma once

#include "LumivaleCore/MonotonicInstant.h"

#include <cstdint>
#include <string>

namespace lumivale {

struct Lease {
    std::string clientID;
    std::int32_t owner = 0;      // process ID of the peer that holds it; 0 for a caller without a peer
    std::string reason;          // already cleaned by the lease book
    MonotonicInstant acquiredAt; // creation; renewals and re-acquisitions keep it
    MonotonicInstant expiresAt;

    // A lease whose expiry equals `at` is already expired.
    bool isLive(MonotonicInstant at) const { return at < expiresAt; }

    friend bool operator==(const Lease&, const Lease&) = default;
};

} // namespace lumivale
