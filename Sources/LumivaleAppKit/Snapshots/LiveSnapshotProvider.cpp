#include "LumivaleAppKit/Snapshots/LiveSnapshotProvider.h"

#include "LumivaleAppKit/Processes/ProcessScanner.h"
#include "LumivaleController/Async/OneShot.h"
#include "LumivaleSensors/PowerSensors.h"
#include "Platform/Timers/ScheduledTimer.h"
#include "Platform/UnicodeText/UnicodeText.h"

namespace lumivale {

LiveSnapshotProvider::LiveSnapshotProvider(timers::Executor& main, timers::MainExecutor& background,
                                           const process::ProcessInspector& processes, PowerManagement& power)
    : main_(main), background_(background), processes_(processes), power_(power) {}

SystemSnapshot LiveSnapshotProvider::read(const std::vector<std::string>& watching, Date now,
                                          const process::ProcessInspector& processes, PowerManagement& power) {
    std::set<std::string> watched;
    for (const auto& name : watching) watched.insert(unicode::lowercased(name));
    return PowerSensors::snapshot(power, now, ProcessScanner::runningWatched(watched, processes));
}

namespace {

// The reading, or the no-information one when it fails: the awaiting controller must resume
// whatever happens here.
SystemSnapshot readOrDefaults(const std::vector<std::string>& watching, Date now,
                              const process::ProcessInspector& processes, PowerManagement& power) {
    try {
        return LiveSnapshotProvider::read(watching, now, processes, power);
    } catch (...) {
        return SystemSnapshot{.isOnAC = true, .timestamp = now};
    }
}

} // namespace

async::Task<SystemSnapshot> LiveSnapshotProvider::snapshot(std::vector<std::string> watching, Date now) {
    async::OneShot<SystemSnapshot> reading{main_};
    background_.post([reading, watching = std::move(watching), now, &processes = processes_, &power = power_] {
        reading.complete(readOrDefaults(watching, now, processes, power));
    });
    co_return co_await reading;
}

async::Task<std::optional<SystemSnapshot>>
LiveSnapshotProvider::snapshotAfter(double delay, std::vector<std::string> watching, async::CancellationToken token) {
    async::OneShot<std::optional<SystemSnapshot>> reading{main_};
    // Arming the background's timer does not wake its thread; the deadline does.
    timers::ScheduledTimer timer(background_, delay,
                                 [reading, watching = std::move(watching), &processes = processes_, &power = power_] {
                                     reading.complete(readOrDefaults(watching, Date{}, processes, power));
                                 });
    // Cancelled (main thread): the timer is dropped, and a reading already under way is ignored.
    const auto registration = token.onCancel([&timer, reading] {
        timer.cancel();
        reading.complete(std::nullopt);
    });
    co_return co_await reading;
}

} // namespace lumivale
