// Keeps one kind of log line from flooding the log when its cause repeats at will (a local process
// sending commands or requests in a loop): at most `limit` lines pass per fixed window of `window`
// seconds; the rest are only counted, and the next line that passes says how many were left out.
// A pure value: the caller passes the time.
//
//     if (const auto throttled = commandLines.pass(now)) log.notice("CLI command {}{}", url, throttled->note());
#pragma once

#include "LumivaleCore/FixedWindow.h"

#include <cstddef>
#include <optional>
#include <string>

namespace lumivale {

class LineThrottle {
public:
    // Ten seconds: long enough to bound a flood, short enough that a repeat shows promptly.
    static constexpr double defaultWindow = 10;

    struct Passed {
        std::size_t leftOut = 0; // lines left out since the previous one that passed
        // " (N like it left out)", or nothing.
        std::string note() const {
            return leftOut == 0 ? std::string() : " (" + std::to_string(leftOut) + " like it left out)";
        }
    };

    explicit LineThrottle(std::size_t limit = 1, double window = defaultWindow) : limit_(limit), window_(window) {}

    // `now`: seconds on the caller's clock; one that goes back starts a new window.
    std::optional<Passed> pass(double now) {
        FixedWindow& current = current_.emplace(FixedWindow::at(current_, now, window_));
        if (current.count >= static_cast<std::int64_t>(limit_)) {
            ++leftOut_;
            return std::nullopt;
        }
        ++current.count;
        Passed result{leftOut_};
        leftOut_ = 0;
        return result;
    }

private:
    std::size_t limit_;
    double window_;
    std::optional<FixedWindow> current_;
    std::size_t leftOut_ = 0;
};

} // namespace lumivale
