#include "Platform/Timers/Clocks.h"

#include <ctime>

namespace lumivale::timers {
namespace {

double secondsOn(clockid_t clock) {
    timespec now{};
    ::clock_gettime(clock, &now); // cannot fail for a valid clock and pointer
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

} // namespace

double continuousSeconds() { return secondsOn(CLOCK_BOOTTIME); }
double wallSeconds() { return secondsOn(CLOCK_REALTIME); }

timespec absoluteDeadline(double seconds) {
    if (!(seconds > 1e-9)) return timespec{0, 1};
    // Integer truncation, not std::modf: the command-line tool that links this needs no libm.
    const auto whole = static_cast<time_t>(seconds);
    const auto nanoseconds = static_cast<long>((seconds - static_cast<double>(whole)) * 1e9);
    return timespec{whole, nanoseconds};
}

} // namespace lumivale::timers
