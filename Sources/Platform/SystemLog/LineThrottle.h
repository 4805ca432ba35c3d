// Keeps one kind of log line from flooding the log when its cause repeats at will (a local process
// sending commands in a loop): at most `limit` lines pass per window of `window` seconds; the rest
// are only counted, and the next line that passes says how many were left out.
//
//     if (const auto throttled = commandLines.pass(now)) log.notice("CLI command {}{}", url, throttled->note());
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace lumivale {

class LineThrottle {
public:
    struct Passed {
        std::size_t leftOut = 0; // lines left out since the previous one that passed
        // " (N like it left out)", or nothing.
        std::string note() const {
            return leftOut == 0 ? std::string() : " (" + std::to_string(leftOut) + " like it left out)";
        }
    };

    LineThrottle(std::size_t limit, double window) : limit_(limit), window_(window) {}

    // `now`: seconds on a clock of the caller's choice; one that goes back starts a new window.
    std::optional<Passed> pass(double now) {
        if (!windowStart_ || now - *windowStart_ >= window_ || now < *windowStart_) {
            windowStart_ = now;
            passed_ = 0;
        }
        if (passed_ >= limit_) {
            ++leftOut_;
            return std::nullopt;
        }
        ++passed_;
        Passed result{leftOut_};
        leftOut_ = 0;
        return result;
    }

private:
    std::size_t limit_;
    double window_;
    std::optional<double> windowStart_;
    std::size_t passed_ = 0;
    std::size_t leftOut_ = 0;
};

} // namespace lumivale
