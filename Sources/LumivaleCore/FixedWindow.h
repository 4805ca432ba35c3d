// A fixed counting window, the shape of every rate limit of the product that counts events rather
// than refilling a budget (that is TokenBucket): a window opens at the first event counted after
// the previous one ran out, and runs out `length` seconds after it opened, or at once when the
// clock goes back before its opening. Windows are fixed, not sliding. A pure value: the caller
// passes the time in seconds on a clock of its choice.
#pragma once

#include <cstdint>
#include <optional>

namespace lumivale {

struct FixedWindow {
    double opened = 0;
    std::int64_t count = 0;

    bool hasRunOut(double now, double length) const { return now - opened >= length || now < opened; }

    // The window that counts at `now`: `window`, or an empty one opened at `now` when there is none
    // or it has run out.
    static FixedWindow at(const std::optional<FixedWindow>& window, double now, double length) {
        if (!window || window->hasRunOut(now, length)) return FixedWindow{now, 0};
        return *window;
    }

    friend bool operator==(const FixedWindow&, const FixedWindow&) = default;
};

} // namespace lumivale
