// The daemon's clocks. The service clock is CLOCK_BOOTTIME, which keeps counting while the machine
// sleeps, so a lease that should have run out during a sleep is expired at wake-up.
#pragma once

#include "LumivaleCore/Date.h"
#include "LumivaleCore/MonotonicInstant.h"

namespace lumivale {

MonotonicInstant bootTimeNow();
Date currentDate();
// Blocks the calling thread for `seconds`, resuming after interruptions by signals.
void pauseFor(double seconds);

} // namespace lumivale
