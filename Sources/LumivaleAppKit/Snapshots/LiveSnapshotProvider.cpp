#include "LumivaleAppKit/Snapshots/LiveSnapshotProvider.h"

#include "LumivaleAppKit/Processes/ProcessScanner.h"
#include "LumivaleController/Async/OneShot.h"
#include "LumivaleSensors/PowerSensors.h"
#include "Platform/UnicodeText/UnicodeText.h"

namespace lumivale {

LiveSnapshotProvider::LiveSnapshotProvider(timers::Executor& main, timers::Executor& background,
                                           const process::ProcessInspector& processes, PowerManagement& power)
    : main_(main), background_(background), processes_(processes), power_(power) {}

SystemSnapshot LiveSnapshotProvider::read(const std::vector<std::string>& watching, Date now,
                                          const process::ProcessInspector& processes, PowerManagement& power) {
    std::set<std::string> watched;
    for (const auto& name : watching) watched.insert(unicode::lowercased(name));
    return PowerSensors::snapshot(power, now, ProcessScanner::runningWatched(watched, processes));
}

async::Task<SystemSnapshot> LiveSnapshotProvider::snapshot(std::vector<std::string> watching, Date now) {
    async::OneShot<SystemSnapshot> reading{main_};
    background_.post([reading, watching = std::move(watching), now, &processes = processes_, &power = power_] {
        try {
            reading.complete(read(watching, now, processes, power));
        } catch (...) {
            // The awaiting controller must resume whatever happens here: the no-information reading.
            reading.complete(SystemSnapshot{.isOnAC = true, .timestamp = now});
        }
    });
    co_return co_await reading;
}

} // namespace lumivale
