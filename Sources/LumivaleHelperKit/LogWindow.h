// Holds back repeats of one kind of log line: the first lines of a window are written, the rest of
// that window are only counted, and the next written line says how many were held back. A client
// that floods the helper with refused requests then costs a line per window instead of one per
// request, and the journal's own rate limit never has to drop the helper's important lines.
#pragma once

#include "LumivaleCore/MonotonicInstant.h"

#include <cstdint>
#include <optional>

namespace lumivale {

class LogWindow {
public:
    // Ten seconds: long enough to bound a flood, short enough that a refusal shows promptly.
    static constexpr double defaultSeconds = 10;

    explicit LogWindow(double seconds = defaultSeconds, std::uint64_t linesPerWindow = 1)
        : seconds_(seconds), linesPerWindow_(linesPerWindow) {}

    // Whether to write the line seen at `now`: when it is, the number of lines held back since the
    // last written one; nothing when this one is to be held back too.
    std::optional<std::uint64_t> admit(MonotonicInstant now) {
        const bool sameWindow = opened_ && now >= *opened_ && now - *opened_ < seconds_;
        if (sameWindow && written_ >= linesPerWindow_) {
            ++heldBack_;
            return std::nullopt;
        }
        if (!sameWindow) {
            opened_ = now;
            written_ = 0;
        }
        ++written_;
        const std::uint64_t held = heldBack_;
        heldBack_ = 0;
        return held;
    }

private:
    double seconds_;
    std::uint64_t linesPerWindow_;
    std::optional<MonotonicInstant> opened_;
    std::uint64_t written_ = 0;
    std::uint64_t heldBack_ = 0;
};

} // namespace lumivale
