// A request rate limiter: a bucket of fractional tokens refilled with elapsed time.
// The helper keeps one per client connection.
#pragma once

#include "LumivaleCore/MonotonicInstant.h"

#include <optional>

namespace lumivale {

class TokenBucket {
public:
    // Capacity is raised to at least 1 and the refill rate to at least 0 (NaN gives 1 and 0).
    // The bucket starts full.
    TokenBucket(double capacity, double refillPerSecond);

    // Takes one token if available. The first call adds nothing; later calls add the time elapsed
    // since the previous call (a clock going back adds nothing). Every call records `now`.
    bool take(MonotonicInstant now);

    double capacity() const { return capacity_; }
    double refillPerSecond() const { return refillPerSecond_; }
    double tokens() const { return tokens_; }

    friend bool operator==(const TokenBucket&, const TokenBucket&) = default;

private:
    double capacity_;
    double refillPerSecond_;
    double tokens_;
    std::optional<MonotonicInstant> last_;
};

} // namespace lumivale
