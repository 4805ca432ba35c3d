#include "Platform/CodeSigning/ReplacementOrder.h"

#include <chrono>

namespace lumivale::codesign {

namespace {

using std::chrono::nanoseconds;
using std::chrono::seconds;

nanoseconds sinceEpoch(timespec time) { return seconds(time.tv_sec) + nanoseconds(time.tv_nsec); }

// Far beyond any uptime, and small enough that nanoseconds cannot overflow.
constexpr std::uint64_t maxUptimeSeconds = 1'000'000'000;

} // namespace

bool startedBeforeReplacement(std::uint64_t startTicks, long ticksPerSecond, timespec bootedAt, timespec changed) {
    if (ticksPerSecond <= 0) return false;
    const auto perSecond = static_cast<std::uint64_t>(ticksPerSecond);
    // The end of the start tick: the latest moment the process may have started.
    const std::uint64_t tickEnd = startTicks + 1;
    const std::uint64_t whole = tickEnd / perSecond;
    if (startTicks == UINT64_MAX || whole > maxUptimeSeconds) return false;
    const nanoseconds afterBoot = seconds(whole) + nanoseconds((tickEnd % perSecond) * 1'000'000'000 / perSecond);
    return sinceEpoch(bootedAt) + afterBoot <= sinceEpoch(changed);
}

timespec bootTimeOnWallClock() {
    timespec wall{}, boot{};
    // Neither call can fail for a valid clock and pointer.
    ::clock_gettime(CLOCK_REALTIME, &wall);
    ::clock_gettime(CLOCK_BOOTTIME, &boot);
    const nanoseconds booted = sinceEpoch(wall) - sinceEpoch(boot);
    const auto whole = std::chrono::floor<seconds>(booted);
    return timespec{static_cast<time_t>(whole.count()), static_cast<long>((booted - whole).count())};
}

} // namespace lumivale::codesign
