// The controller's reading of the machine: battery, power source, low-power mode, thermal state,
// lid, and which watched processes run.
#pragma once

#include "LumivaleController/Async/Task.h"
#include "LumivaleCore/Date.h"
#include "LumivaleCore/SystemSnapshot.h"

#include <string>
#include <vector>

namespace lumivale {

class SnapshotProvider {
public:
    virtual ~SnapshotProvider() = default;

    // Called on the main thread once at the start of every evaluation, with the validated watch
    // list (trimmed, lower-cased, without repeats) and the evaluation's time. Never fails. The
    // result is one complete reading taken during the call: `runningProcesses` holds exactly those
    // of `watching` that run now, and `timestamp` is `now`. The work may happen on another thread,
    // but the task must complete on the main thread (await an async::OneShot made on the main
    // executor). Implementations are coroutines: arguments by value.
    virtual async::Task<SystemSnapshot> snapshot(std::vector<std::string> watching, Date now) = 0;
};

} // namespace lumivale
