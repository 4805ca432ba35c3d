// Test double of the snapshot provider: answers with `reading`, stamped with the time asked for
// and with those watched names that are in `running`; optionally after `delay` seconds of the
// executor's (virtual) time, so that the caller stays suspended meanwhile.
#pragma once

#include "LumivaleController/Async/Sleep.h"
#include "LumivaleController/Ports/SnapshotProvider.h"

#include <optional>
#include <set>
#include <utility>

namespace lumivale::doubles {

class FakeSnapshotProvider final : public SnapshotProvider {
public:
    struct Call {
        std::vector<std::string> watching;
        Date now;
    };

    explicit FakeSnapshotProvider(timers::MainExecutor& main) : main_(main) {}

    SystemSnapshot reading;
    std::set<std::string> running;
    std::optional<double> delay;
    std::vector<Call> calls;

    async::Task<SystemSnapshot> snapshot(std::vector<std::string> watching, Date now) override {
        calls.push_back({watching, now});
        if (delay) co_await async::sleep(main_, *delay);
        SystemSnapshot result = reading;
        result.timestamp = now;
        result.runningProcesses.clear();
        for (const auto& name : watching)
            if (running.contains(name)) result.runningProcesses.insert(name);
        co_return result;
    }

private:
    timers::MainExecutor& main_;
};

} // namespace lumivale::doubles
