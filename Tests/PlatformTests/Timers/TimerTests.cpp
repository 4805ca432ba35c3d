#include "Platform/Timers/Clocks.h"
#include "Platform/Timers/DeadlineScheduler.h"
#include "Platform/Timers/ManualTimerService.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace lumivale::timers {
namespace {

TEST(ManualTimerService, FiresEarliestFirstEachAtItsDeadlineWithTiesInOrder) {
    ManualTimerService timers(100);
    std::vector<std::string> fired;
    timers.schedule(5, [&] { fired.push_back("b@" + std::to_string(int(timers.now()))); });
    timers.schedule(2, [&] { fired.push_back("a@" + std::to_string(int(timers.now()))); });
    timers.schedule(5, [&] { fired.push_back("c@" + std::to_string(int(timers.now()))); });
    const auto cancelled = timers.schedule(3, [&] { fired.push_back("cancelled"); });
    timers.cancel(cancelled);
    timers.cancel(cancelled); // twice is harmless
    timers.advance(4.99);
    EXPECT_EQ(fired, (std::vector<std::string>{"a@102"}));
    timers.advance(0.01);
    EXPECT_EQ(fired, (std::vector<std::string>{"a@102", "b@105", "c@105"}));
    EXPECT_EQ(timers.scheduledCount(), 0u);
}

TEST(ManualTimerService, CallbacksThatScheduleAndPostAreSeenWithinTheSameAdvance) {
    ManualTimerService timers;
    std::vector<double> ticks;
    std::function<void()> tick = [&] {
        ticks.push_back(timers.now());
        timers.post([&] { ticks.push_back(-timers.now()); });
        if (ticks.size() < 6) timers.schedule(5, tick);
    };
    timers.schedule(5, tick);
    timers.advance(12);
    EXPECT_EQ(ticks, (std::vector<double>{5, -5, 10, -10}));
    EXPECT_DOUBLE_EQ(timers.now(), 12);
    timers.advance(-3); // the clock never goes back
    EXPECT_DOUBLE_EQ(timers.now(), 12);
}

TEST(DeadlineScheduler, RunsDueCallsInDeadlineOrderAndHonoursCancel) {
    double now = 100;
    DeadlineScheduler scheduler([&] { return now; });
    std::vector<int> runs;
    scheduler.schedule(0.5, [&] { runs.push_back(1); });
    const auto cancelled = scheduler.schedule(0.2, [&] { runs.push_back(2); });
    scheduler.schedule(0.3, [&] {
        runs.push_back(3);
        scheduler.schedule(0, [&] { runs.push_back(4); }); // waits for the next round
    });
    EXPECT_EQ(scheduler.nextDeadline(), 100.2);
    scheduler.cancel(cancelled);
    EXPECT_EQ(scheduler.nextDeadline(), 100.3);

    now = 100.4;
    scheduler.runDue();
    EXPECT_EQ(runs, (std::vector<int>{3}));
    scheduler.runDue();
    EXPECT_EQ(runs, (std::vector<int>{3, 4}));
    now = 100.5;
    scheduler.runDue();
    EXPECT_EQ(runs, (std::vector<int>{3, 4, 1}));
    EXPECT_EQ(scheduler.nextDeadline(), std::nullopt);
}

TEST(DeadlineScheduler, ATimerThatThrowsIsReportedAndTheRestStillRun) {
    double now = 0;
    std::vector<std::string> lines;
    DeadlineScheduler scheduler([&] { return now; }, [&](std::string_view line) { lines.emplace_back(line); });
    int runs = 0;
    scheduler.schedule(1, [] { throw std::runtime_error("disk full"); });
    scheduler.schedule(1, [&] { ++runs; });
    now = 1;
    scheduler.runDue();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(lines, (std::vector<std::string>{"A timer failed: disk full"}));
}

// Every loop's timers follow one rule for odd delays, and tell their wake-up of each new earliest
// deadline (the poll loop's timerfd, the sd-event source) in the order the changes were made.
TEST(DeadlineScheduler, OddDelaysAndTheEarliestDeadlineItReports) {
    double now = 10;
    DeadlineScheduler scheduler([&] { return now; });
    std::vector<std::optional<double>> reported;
    scheduler.watchEarliest([&](std::optional<double> earliest) { reported.push_back(earliest); });
    const double nan = std::nan("");
    const auto never = scheduler.schedule(std::numeric_limits<double>::infinity(), [] {});
    EXPECT_EQ(scheduler.nextDeadline(), 10 + 1e9);
    scheduler.schedule(nan, [] {});
    scheduler.schedule(-5, [] {});
    EXPECT_EQ(scheduler.nextDeadline(), 10);
    scheduler.runDue();
    scheduler.cancel(never);
    EXPECT_EQ(reported, (std::vector<std::optional<double>>{10 + 1e9, 10, 10 + 1e9, std::nullopt}));

    scheduler.close();
    EXPECT_EQ(scheduler.schedule(1, [] {}), 0u);
    EXPECT_EQ(scheduler.scheduledCount(), 0u);
}

TEST(Clocks, ContinuousClockNeverGoesBackAndWallClockIsAfter2020) {
    const double first = continuousSeconds();
    EXPECT_LE(first, continuousSeconds());
    EXPECT_GT(wallSeconds(), 1577836800.0);
}

} // namespace
} // namespace lumivale::timers
