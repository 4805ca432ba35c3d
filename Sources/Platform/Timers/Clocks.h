// The two clocks of the system. Deadlines that must hold across a suspend (lease renewals, expiry,
// evaluation cadence) are measured on the continuous clock; dates shown to people or stored are
// wall time.
#pragma once

namespace lumivale::timers {

// Seconds on CLOCK_BOOTTIME, which keeps counting while the machine sleeps.
double continuousSeconds();
// Seconds since 1970-01-01T00:00:00Z on the real-time clock; may jump when the clock is set.
double wallSeconds();

} // namespace lumivale::timers
