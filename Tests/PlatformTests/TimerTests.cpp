#include "Platform/Timers/Clocks.h"
#include "Platform/Timers/ManualTimerService.h"

#include <gtest/gtest.h>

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

TEST(Clocks, ContinuousClockNeverGoesBackAndWallClockIsAfter2020) {
    const double first = continuousSeconds();
    EXPECT_LE(first, continuousSeconds());
    EXPECT_GT(wallSeconds(), 1577836800.0);
}

} // namespace
} // namespace lumivale::timers
