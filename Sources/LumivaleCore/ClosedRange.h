// A closed range such as 3...20: the floors, the grace period and the compatible helper versions.
#pragma once

#include <string>

namespace lumivale {

template <class T> struct ClosedRange {
    T lowerBound;
    T upperBound;

    constexpr bool contains(T value) const { return value >= lowerBound && value <= upperBound; }
    constexpr T clamp(T value) const {
        return value < lowerBound ? lowerBound : value > upperBound ? upperBound : value;
    }
    // "3...20", for whole-number ranges.
    std::string description() const { return std::to_string(lowerBound) + "..." + std::to_string(upperBound); }

    friend constexpr bool operator==(ClosedRange, ClosedRange) = default;
};

} // namespace lumivale
