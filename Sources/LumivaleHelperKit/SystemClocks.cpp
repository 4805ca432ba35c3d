#include "LumivaleHelperKit/SystemClocks.h"

#include <cerrno>
#include <cmath>
#include <ctime>

namespace lumivale {

MonotonicInstant bootTimeNow() {
    timespec now{};
    // CLOCK_BOOTTIME cannot fail on any kernel this runs on; a zero reading would only delay ticks.
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    return MonotonicInstant{static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9};
}

Date currentDate() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return Date{static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9};
}

void pauseFor(double seconds) {
    if (!(seconds > 0)) return;
    double whole = 0;
    const double fraction = std::modf(seconds, &whole);
    timespec remaining{static_cast<time_t>(whole), static_cast<long>(fraction * 1e9)};
    while (::nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}

} // namespace lumivale
