#include "LumivaleHelperKit/TickScheduler.h"

#include <gtest/gtest.h>

namespace lumivale {
namespace {

MonotonicInstant at(double seconds) { return MonotonicInstant{seconds}; }

struct Case {
    const char* name;
    std::optional<MonotonicInstant> armed;
    std::optional<MonotonicInstant> deadline; // on the service clock, which reads 1000
    std::optional<double> within;
    std::optional<MonotonicInstant> expected; // on the daemon clock, which reads 50
};

TEST(TickScheduler, ArmsShortlyAfterTheNextDeadlineAndNeverLater) {
    const Case cases[] = {
        {"idle", std::nullopt, std::nullopt, std::nullopt, at(80.01)},
        {"a lease expiring in 10 s", std::nullopt, at(1010), std::nullopt, at(60.01)},
        {"a deadline already past", std::nullopt, at(990), std::nullopt, at(50.01)},
        {"a deadline just inside the horizon", std::nullopt, at(1030), std::nullopt, at(80.01)},
        {"a deadline beyond the horizon", std::nullopt, at(1040), std::nullopt, at(80.01)},
        {"a system event while armed 20 s ahead", at(70), std::nullopt, 0.5, at(50.5)},
        {"a system event while armed 0.2 s ahead", at(50.2), std::nullopt, 0.5, std::nullopt},
        {"an earlier deadline replaces the armed one", at(80.01), at(1005), std::nullopt, at(55.01)},
        {"a later target never moves the armed one", at(55.01), std::nullopt, std::nullopt, std::nullopt},
        {"an armed instant that has passed is replaced", at(49), at(1005), std::nullopt, at(55.01)},
        {"a zero bound still waits the minimum", std::nullopt, std::nullopt, 0.0, at(50.01)},
    };
    for (const auto& c : cases) {
        TickScheduler scheduler{c.armed};
        const auto target = scheduler.reschedule(at(50), at(1000), c.deadline, c.within);
        ASSERT_EQ(target.has_value(), c.expected.has_value()) << c.name;
        if (target) {
            EXPECT_NEAR(target->seconds, c.expected->seconds, 1e-9) << c.name;
        }
        EXPECT_EQ(scheduler.armed.has_value(), true) << c.name;
        EXPECT_EQ(scheduler.armed, target ? target : c.armed) << c.name;
    }
}

TEST(TickScheduler, AFiredTimerIsArmedAgainByTheNextReschedule) {
    TickScheduler scheduler;
    ASSERT_TRUE(scheduler.reschedule(at(0), at(0), std::nullopt).has_value());
    scheduler.fired();
    EXPECT_EQ(scheduler, TickScheduler{});
    EXPECT_EQ(scheduler.reschedule(at(30.01), at(30.01), std::nullopt), at(60.02));
}

} // namespace
} // namespace lumivale
