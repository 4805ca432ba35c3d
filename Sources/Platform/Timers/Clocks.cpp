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

} // namespace lumivale::timers
