// Test double of the snapshot provider: answers with `reading`, stamped with the time asked for
// and with those watched names that are in `running`; optionally after `delay` seconds of the
// executor's (virtual) time, so that the caller stays suspended meanwhile. With `offersScheduled`
// it also takes the loop's scheduled readings on the executor's timer, recording each in
// `scheduledCalls` with the time `clock` gives when it was taken.
#pragma once

#include "LumivaleController/Async/Sleep.h"
#include "LumivaleController/Ports/SnapshotProvider.h"

#include <functional>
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
    bool offersScheduled = false;
    struct ScheduledCall {
        std::vector<std::string> watching;
        double takenAt;
    };
    std::vector<ScheduledCall> scheduledCalls;
    std::function<double()> clock = [] { return 0.0; };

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

    bool offersScheduledReadings() const override { return offersScheduled; }
    async::Task<std::optional<SystemSnapshot>> snapshotAfter(double seconds, std::vector<std::string> watching,
                                                             async::CancellationToken token) override {
        if (!offersScheduled || !co_await async::sleep(main_, seconds, token)) co_return std::nullopt;
        scheduledCalls.push_back({watching, clock()});
        SystemSnapshot result = reading;
        result.runningProcesses.clear();
        for (const auto& name : watching)
            if (running.contains(name)) result.runningProcesses.insert(name);
        co_return result;
    }

private:
    timers::MainExecutor& main_;
};

} // namespace lumivale::doubles
