// The controller's reading of the machine on the live system: which watched names run (the
// process scanner over /proc) and the power, thermal, low-power and lid readings of the power
// sensors. The reading happens on a background executor, never on the main thread; the awaiting
// controller resumes on the main executor with the result. The evaluation loop's readings are
// started by the background executor's own timer, so that the result is the main thread's only
// wake-up per tick. Never fails: a reading that throws (out of memory) gives the no-information
// defaults without running processes.
#pragma once

#include "LumivaleController/Ports/SnapshotProvider.h"
#include "Platform/PowerManagement/PowerManagement.h"
#include "Platform/ProcessInspection/ProcessInspector.h"
#include "Platform/Timers/TimerService.h"

#include <set>
#include <string>
#include <vector>

namespace lumivale {

class LiveSnapshotProvider final : public SnapshotProvider {
public:
    // Every reference must outlive the provider and the readings in flight. `background` runs one
    // reading at a time (the power reader's bus connection is not shared between threads) and its
    // timers on the same thread, e.g. a timers::WorkerThread; `main` is where the controller
    // resumes.
    LiveSnapshotProvider(timers::Executor& main, timers::MainExecutor& background,
                         const process::ProcessInspector& processes, PowerManagement& power);

    async::Task<SystemSnapshot> snapshot(std::vector<std::string> watching, Date now) override;
    bool offersScheduledReadings() const override { return true; }
    async::Task<std::optional<SystemSnapshot>> snapshotAfter(double delay, std::vector<std::string> watching,
                                                             async::CancellationToken token) override;

    // One reading on the calling thread: the watched names lower-cased (not trimmed), the ones
    // found running, and the power sensors' readings.
    static SystemSnapshot read(const std::vector<std::string>& watching, Date now,
                               const process::ProcessInspector& processes, PowerManagement& power);

private:
    timers::Executor& main_;
    timers::MainExecutor& background_;
    const process::ProcessInspector& processes_;
    PowerManagement& power_;
};

} // namespace lumivale
