// A point on a monotonic clock, in seconds from an arbitrary origin. The helper keeps every lease
// expiry and forced-sleep deadline in this unit so that wall-clock changes never stretch a lease.
#pragma once

#include "LumivaleCore/Date.h"

#include <compare>
#include <functional>
#include <string>

namespace lumivale {

struct MonotonicInstant {
    double seconds = 0;

    friend constexpr bool operator==(MonotonicInstant, MonotonicInstant) = default;
    friend constexpr auto operator<=>(MonotonicInstant a, MonotonicInstant b) { return a.seconds <=> b.seconds; }

    friend constexpr MonotonicInstant operator+(MonotonicInstant instant, double delta) {
        return MonotonicInstant{instant.seconds + delta};
    }
    friend constexpr MonotonicInstant operator-(MonotonicInstant instant, double delta) {
        return MonotonicInstant{instant.seconds - delta};
    }
    friend constexpr double operator-(MonotonicInstant later, MonotonicInstant earlier) {
        return later.seconds - earlier.seconds;
    }
    constexpr MonotonicInstant& operator+=(double delta) {
        seconds += delta;
        return *this;
    }

    // The wall-clock date of this instant, given the monotonic `now` and the wall clock read at the same moment.
    constexpr Date date(MonotonicInstant now, Date wallNow) const { return wallNow + (*this - now); }

    // "mono(12.5)", "mono(3.0)": the shortest text that reads back as the same double.
    std::string description() const;
};

} // namespace lumivale

// Hashes by `seconds`, like equality (0.0 and -0.0 hash alike).
template <> struct std::hash<lumivale::MonotonicInstant> {
    std::size_t operator()(lumivale::MonotonicInstant instant) const noexcept {
        return std::hash<double>{}(instant.seconds);
    }
};
