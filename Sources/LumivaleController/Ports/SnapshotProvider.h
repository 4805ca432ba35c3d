// The controller's reading of the machine: battery, power source, low-power mode, thermal state,
// lid, and which watched processes run.
#pragma once

#include "LumivaleController/Async/Cancellation.h"
#include "LumivaleController/Async/Task.h"
#include "LumivaleCore/Date.h"
#include "LumivaleCore/SystemSnapshot.h"

#include <optional>
#include <string>
#include <vector>

namespace lumivale {

class SnapshotProvider {
public:
    virtual ~SnapshotProvider() = default;

    // Called on the main thread once at the start of every evaluation that has no scheduled reading
    // (below) to start from, with the validated watch
    // list (trimmed, lower-cased, without repeats) and the evaluation's time. Never fails. The
    // result is one complete reading taken during the call: `runningProcesses` holds exactly those
    // of `watching` that run now, and `timestamp` is `now`. The work may happen on another thread,
    // but the task must complete on the main thread (await an async::OneShot made on the main
    // executor). Implementations are coroutines: arguments by value.
    virtual async::Task<SystemSnapshot> snapshot(std::vector<std::string> watching, Date now) = 0;

    // Whether snapshotAfter() is offered. Providers that read on the main thread anyway have no
    // reason to: the evaluation loop then pauses on the main executor's timer and calls snapshot().
    virtual bool offersScheduledReadings() const { return false; }
    // The evaluation loop's pause and its next reading in one hand-off: `delay` seconds from the
    // call, the provider's own timer (off the main thread) takes the reading for `watching`, and
    // the task completes on the main thread with it, so the main thread wakes once per pause
    // instead of once to ask and once more for the answer. The reading's `timestamp` is left for
    // the caller, who stamps it with its evaluation's time. Completes with nothing when `token` is
    // cancelled first (the timer is then dropped), or when the provider offers no such readings.
    // Called on the main thread. Never fails.
    virtual async::Task<std::optional<SystemSnapshot>> snapshotAfter(double delay, std::vector<std::string> watching,
                                                                     async::CancellationToken token) {
        (void)delay;
        (void)watching;
        (void)token;
        co_return std::nullopt;
    }
};

} // namespace lumivale
