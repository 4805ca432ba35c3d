// When the daemon's tick timer fires: 0.01 s after the service's next deadline (a lease expiry, a
// forced-sleep retry or a failed clear to make again), and never more than 30.01 s after it was
// armed, so an idle daemon wakes about twice a minute and no deadline is missed by more than the
// timer's leeway.
//
// An armed instant that is still ahead is only ever replaced by an earlier one: a burst of system
// events does not push the tick back or re-arm the timer again and again.
#pragma once

#include "LumivaleCore/MonotonicInstant.h"

#include <optional>

namespace lumivale {

struct TickScheduler {
    static constexpr double idleDelay = 30.01;    // seconds, without a deadline or one further ahead
    static constexpr double horizon = 30;         // a deadline further ahead counts as none
    static constexpr double deadlineSlack = 0.01; // seconds after the deadline
    static constexpr double minimumDelay = 0.01;  // seconds

    // The instant the timer is armed for; absent while it is not armed.
    std::optional<MonotonicInstant> armed;

    // Computes the delay on the service's clock (`serviceNow`, `deadline`), bounded by `within`
    // seconds when given, and the target on the daemon's clock (`daemonNow`). Returns the target
    // the timer must be armed for now, or nothing when the armed instant already fires in time.
    std::optional<MonotonicInstant> reschedule(MonotonicInstant daemonNow, MonotonicInstant serviceNow,
                                               std::optional<MonotonicInstant> deadline,
                                               std::optional<double> within = std::nullopt);

    // The timer fired: it is no longer armed until the next reschedule.
    void fired() { armed.reset(); }

    friend bool operator==(const TickScheduler&, const TickScheduler&) = default;
};

} // namespace lumivale
