// A lease that the helper found expired and removed, for its log.
#pragma once

#include "LumivaleCore/MonotonicInstant.h"

#include <cstdint>
#include <string>

namespace lumivale {

struct ExpiredLease {
    std::string clientID;
    std::int32_t owner = 0;
    std::string reason;
    MonotonicInstant expiredAt; // the lease's expiry instant

    friend bool operator==(const ExpiredLease&, const ExpiredLease&) = default;
};

} // namespace lumivale
