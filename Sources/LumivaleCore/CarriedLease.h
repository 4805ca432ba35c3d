// A lease as one helper process hands it to the next across a restart: whose it is and until when
// it holds. The next process keeps the sleep setting on for it until its client comes back (takes
// a lease again or releases) or the instant passes.
#pragma once

#include "LumivaleCore/MonotonicInstant.h"

#include <cstdint>
#include <string>

namespace lumivale {

struct CarriedLease {
    // Empty for a hold whose clients the previous process did not name (it died without a word, or
    // was of a version that recorded only an instant): no client can end it but its instant.
    std::string clientID;
    std::int32_t owner = 0; // process ID of the client, as the lease book keys it
    MonotonicInstant until;

    friend bool operator==(const CarriedLease&, const CarriedLease&) = default;
};

} // namespace lumivale
