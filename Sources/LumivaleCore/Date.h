// A wall-clock instant: seconds since 1970-01-01T00:00:00Z with sub-second precision.
// The application side of the core works in these; the helper works in MonotonicInstant.
#pragma once

#include <compare>

namespace lumivale {

struct Date {
    double secondsSince1970 = 0;

    friend constexpr bool operator==(Date, Date) = default;
    friend constexpr auto operator<=>(Date a, Date b) { return a.secondsSince1970 <=> b.secondsSince1970; }

    friend constexpr Date operator+(Date date, double seconds) { return Date{date.secondsSince1970 + seconds}; }
    friend constexpr Date operator-(Date date, double seconds) { return Date{date.secondsSince1970 - seconds}; }
    // The interval from `earlier` to `later`, negative when `later` is the earlier one.
    friend constexpr double operator-(Date later, Date earlier) {
        return later.secondsSince1970 - earlier.secondsSince1970;
    }
    constexpr Date& operator+=(double seconds) {
        secondsSince1970 += seconds;
        return *this;
    }
};

} // namespace lumivale
