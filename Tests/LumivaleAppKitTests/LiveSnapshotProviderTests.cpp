#include "LumivaleAppKit/Snapshots/LiveSnapshotProvider.h"
#include "LumivaleAppKitTests/ProcTree.h"
#include "Platform/PowerManagement/InMemoryPowerManagement.h"
#include "Platform/ProcessInspection/FakeProcessInspector.h"
#include "Platform/ProcessInspection/ProcFSInspector.h"
#include "Platform/Timers/ManualTimerService.h"
#include "Platform/Timers/WorkerThread.h"
#include "Support/WaitableExecutor.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

namespace lumivale {
namespace {

using Names = std::set<std::string>;

async::Task<> takeSnapshot(SnapshotProvider& provider, std::vector<std::string> watching, Date now,
                           std::optional<SystemSnapshot>* result, std::thread::id* resumedOn) {
    *result = co_await provider.snapshot(std::move(watching), now);
    *resumedOn = std::this_thread::get_id();
}

TEST(LiveSnapshotProvider, ReadsOnTheBackgroundExecutorAndResumesOnTheMainOne) {
    testing::ProcTree proc;
    proc.process(40, "/usr/bin/node", "claude", {"claude"});
    proc.process(41, "/home/u/.cargo/bin/cargo", "cargo", {"cargo", "build"});
    const process::ProcFSInspector processes(proc.root());
    InMemoryPowerManagement power;
    power.sources = PowerSourcesInfo{
        "Battery Power", {{.type = "InternalBattery", .currentCapacity = 40, .maxCapacity = 100, .isCharging = false}}};
    power.lid = false;
    power.thermal = 2;
    timers::ManualTimerService main, background;
    LiveSnapshotProvider provider(main, background, processes, power);

    std::optional<SystemSnapshot> result;
    std::thread::id resumedOn;
    auto task = takeSnapshot(provider, {"Claude", "aider", "CARGO "}, Date{77}, &result, &resumedOn);
    EXPECT_EQ(background.postedCount(), 1u);
    main.runPending();
    EXPECT_FALSE(task.isReady()) << "nothing is read on the caller's thread";
    background.runPending();
    EXPECT_FALSE(task.isReady()) << "the result waits for the main executor";
    main.runPending();
    ASSERT_TRUE(task.isReady());
    ASSERT_TRUE(result);
    // Lower-cased, not trimmed: "cargo " is no process name.
    EXPECT_EQ(*result, (SystemSnapshot{.batteryPercent = 40,
                                       .isOnAC = false,
                                       .thermal = ThermalLevel::serious,
                                       .lidClosed = false,
                                       .hasBattery = true,
                                       .runningProcesses = {"claude"},
                                       .timestamp = Date{77},
                                       .isCharging = false,
                                       .isDischarging = true}));
}

async::Task<> takeScheduled(SnapshotProvider& provider, std::vector<std::string> watching,
                            async::CancellationToken token, std::optional<std::optional<SystemSnapshot>>* result) {
    *result = co_await provider.snapshotAfter(5, std::move(watching), std::move(token));
}

TEST(LiveSnapshotProvider, TakesTheLoopsReadingOnTheBackgroundsOwnTimerAndDropsItWhenCancelled) {
    testing::ProcTree proc;
    proc.process(40, "/usr/bin/node", "claude", {"claude"});
    const process::ProcFSInspector processes(proc.root());
    InMemoryPowerManagement power;
    timers::ManualTimerService main, background;
    LiveSnapshotProvider provider(main, background, processes, power);
    ASSERT_TRUE(provider.offersScheduledReadings());

    async::CancellationSource loop;
    std::optional<std::optional<SystemSnapshot>> result;
    auto task = takeScheduled(provider, {"Claude"}, loop.token(), &result);
    EXPECT_EQ(background.postedCount(), 0u) << "nothing to wake the background for";
    background.advance(4.9);
    main.runPending();
    EXPECT_FALSE(task.isReady());
    background.advance(0.1);
    EXPECT_FALSE(task.isReady()) << "the result waits for the main executor";
    main.runPending();
    ASSERT_TRUE(task.isReady());
    ASSERT_TRUE(result && *result);
    EXPECT_EQ((*result)->runningProcesses, (std::set<std::string>{"claude"}));

    auto cancelled = takeScheduled(provider, {"claude"}, loop.token(), &result);
    loop.cancel();
    EXPECT_EQ(background.scheduledCount(), 0u);
    main.runPending();
    ASSERT_TRUE(cancelled.isReady());
    ASSERT_TRUE(result);
    EXPECT_FALSE(*result) << "a cancelled pause gives no reading";
}

// Records the thread of every reading.
class ThreadRecordingInspector final : public process::ProcessInspector {
public:
    bool isAlive(pid_t) const override { return true; }
    std::optional<std::string> executablePath(pid_t) const override { return "/usr/bin/aider"; }
    std::optional<std::string> name(pid_t) const override {
        std::lock_guard lock{mutex};
        readOn.insert(std::this_thread::get_id());
        return "aider";
    }
    std::optional<std::vector<std::string>> arguments(pid_t) const override { return std::vector<std::string>{}; }
    process::Liveness liveness(pid_t) const override { return process::Liveness::running; }
    std::optional<pid_t> parentID(pid_t) const override { return std::nullopt; }
    std::optional<std::string> controlGroups(pid_t) const override { return std::nullopt; }
    std::optional<std::uint64_t> startTime(pid_t) const override { return std::nullopt; }
    std::vector<pid_t> processIDs() const override { return {12}; }

    mutable std::mutex mutex;
    mutable std::set<std::thread::id> readOn;
};

TEST(LiveSnapshotProvider, ReadsOnAWorkerThread) {
    ThreadRecordingInspector processes;
    InMemoryPowerManagement power;
    testing::WaitableExecutor main;
    timers::WorkerThread worker;
    LiveSnapshotProvider provider(main, worker, processes, power);

    std::optional<SystemSnapshot> first, second;
    std::thread::id firstResumedOn, secondResumedOn;
    // Two readings in flight at once are independent.
    auto one = takeSnapshot(provider, {"aider"}, Date{1}, &first, &firstResumedOn);
    auto two = takeSnapshot(provider, {}, Date{2}, &second, &secondResumedOn);
    ASSERT_TRUE(main.runUntil([&] { return one.isReady() && two.isReady(); }));
    EXPECT_EQ(first->runningProcesses, Names{"aider"});
    EXPECT_EQ(second->runningProcesses, Names{});
    EXPECT_EQ(second->timestamp, Date{2});
    EXPECT_EQ(firstResumedOn, std::this_thread::get_id());
    EXPECT_EQ(secondResumedOn, std::this_thread::get_id());
    std::lock_guard lock{processes.mutex};
    ASSERT_EQ(processes.readOn.size(), 1u);
    EXPECT_NE(*processes.readOn.begin(), std::this_thread::get_id());
}

} // namespace
} // namespace lumivale
