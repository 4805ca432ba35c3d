#include "LumivaleCore/TokenBucket.h"

#include <algorithm>
#include <cmath>

namespace lumivale {

TokenBucket::TokenBucket(double capacity, double refillPerSecond)
    : capacity_(std::isnan(capacity) ? 1.0 : std::max(capacity, 1.0)),
      refillPerSecond_(std::isnan(refillPerSecond) ? 0.0 : std::max(refillPerSecond, 0.0)), tokens_(capacity_) {}

bool TokenBucket::take(MonotonicInstant now) {
    double available = tokens_;
    if (last_) {
        double elapsed = now - *last_;
        if (std::isnan(elapsed) || elapsed < 0) elapsed = 0;
        const double refilled = tokens_ + elapsed * refillPerSecond_;
        available = std::isnan(refilled) ? capacity_ : std::min(refilled, capacity_);
        tokens_ = available;
    }
    last_ = now;
    if (available >= 1) {
        tokens_ = available - 1;
        return true;
    }
    return false;
}

} // namespace lumivale
