#include "LumivaleHelperKit/TickScheduler.h"

#include <algorithm>

namespace lumivale {

std::optional<MonotonicInstant> TickScheduler::reschedule(MonotonicInstant daemonNow, MonotonicInstant serviceNow,
                                                          std::optional<MonotonicInstant> deadline,
                                                          std::optional<double> within) {
    double delay = idleDelay;
    if (deadline && *deadline - serviceNow <= horizon) delay = std::max(*deadline - serviceNow, 0.0) + deadlineSlack;
    if (within) delay = std::min(delay, *within);
    const MonotonicInstant target = daemonNow + std::max(minimumDelay, delay);

    if (armed && *armed > daemonNow && *armed <= target) return std::nullopt;
    armed = target;
    return target;
}

} // namespace lumivale
