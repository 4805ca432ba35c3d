// Whether a process began before the file it runs was replaced. The kernel gives a process's start
// in clock ticks after boot, rounded down, and a file's change time (set when its last link went)
// on the wall clock; the two meet through the wall-clock time of the boot.
#pragma once

#include <cstdint>
#include <ctime>

namespace lumivale::codesign {

// True only when the whole clock tick the process started in lies at or before `changed`, so a
// process started in the same tick as the replacement, or after it, is never taken for an older
// one. A wall clock set back after the replacement moves the boot earlier and can make a later
// process look older by as much; only root can set the clock.
bool startedBeforeReplacement(std::uint64_t startTicks, long ticksPerSecond, timespec bootedAt, timespec changed);

// When the machine booted, on the wall clock: CLOCK_REALTIME less CLOCK_BOOTTIME, which counts
// the time asleep as the process start ticks do.
timespec bootTimeOnWallClock();

} // namespace lumivale::codesign
