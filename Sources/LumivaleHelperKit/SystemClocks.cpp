#include "LumivaleHelperKit/SystemClocks.h"

#include "Platform/Timers/Clocks.h"

#include <cerrno>
#include <cmath>
#include <ctime>

namespace lumivale {

MonotonicInstant bootTimeNow() { return MonotonicInstant{timers::continuousSeconds()}; }

Date currentDate() { return Date{timers::wallSeconds()}; }

void pauseFor(double seconds) {
    if (!(seconds > 0)) return;
    double whole = 0;
    const double fraction = std::modf(seconds, &whole);
    timespec remaining{static_cast<time_t>(whole), static_cast<long>(fraction * 1e9)};
    while (::nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}

} // namespace lumivale
