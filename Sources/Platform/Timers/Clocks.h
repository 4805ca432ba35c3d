// The two clocks of the system. Deadlines that must hold across a suspend (lease renewals, expiry,
// evaluation cadence) are measured on the continuous clock; dates shown to people or stored are
// wall time.
#pragma once

#include <ctime>

namespace lumivale::timers {

// Seconds on CLOCK_BOOTTIME, which keeps counting while the machine sleeps.
double continuousSeconds();
// Seconds since 1970-01-01T00:00:00Z on the real-time clock; may jump when the clock is set.
double wallSeconds();

// An absolute deadline in seconds as the value an absolute timerfd takes. Never all zeros, which
// would disarm the timer: a deadline at or before the clock's origin is long past anyway.
timespec absoluteDeadline(double seconds);

} // namespace lumivale::timers
