#include "Platform/CodeSigning/ReplacementOrder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

namespace lumivale::codesign {
namespace {

// A process counts as started before the replacement only when its whole start tick lies before
// the change time: the tick is all the kernel tells of the start.
TEST(ReplacementOrder, OnlyAStartWhollyBeforeTheChangeCountsAsEarlier) {
    constexpr timespec booted{1'700'000'000, 250'000'000};
    struct Case {
        const char* name;
        std::uint64_t startTicks;
        long ticksPerSecond;
        timespec changed;
        bool before;
    };
    const Case cases[] = {
        {"a minute before", 100, 100, {1'700'000'062, 250'000'000}, true},
        {"its tick ends exactly at the change", 100, 100, {1'700'000'001, 260'000'000}, true},
        {"its tick ends a nanosecond after the change", 100, 100, {1'700'000'001, 259'999'999}, false},
        {"started in the tick of the change", 100, 100, {1'700'000'001, 255'000'000}, false},
        {"started after the change", 500, 100, {1'700'000'001, 260'000'000}, false},
        {"a change before the boot", 0, 100, {1'600'000'000, 0}, false},
        {"ticks that do not divide a second", 2, 3, {1'700'000'001, 250'000'000}, true},
        {"ticks that do not divide a second, a nanosecond short", 2, 3, {1'700'000'001, 249'999'999}, false},
        {"years of uptime", 100ULL * 3600 * 24 * 365 * 5, 100, {1'900'000'000, 0}, true},
        {"a start beyond any uptime", UINT64_MAX - 1, 100, {2'000'000'000, 0}, false},
        {"the largest start", UINT64_MAX, 100, {2'000'000'000, 0}, false},
        {"no tick rate", 100, 0, {1'800'000'000, 0}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(startedBeforeReplacement(c.startTicks, c.ticksPerSecond, booted, c.changed), c.before) << c.name;
}

// The kernel's own boot time, whole seconds of the same difference of clocks.
TEST(ReplacementOrder, TheBootOnTheWallClockIsTheKernels) {
    std::ifstream stat("/proc/stat");
    std::string key;
    long long btime = -1;
    while (stat >> key)
        if (key == "btime") stat >> btime;
    ASSERT_GT(btime, 0);
    const timespec booted = bootTimeOnWallClock();
    EXPECT_NEAR(static_cast<double>(booted.tv_sec), static_cast<double>(btime), 1.0);
    EXPECT_GE(booted.tv_nsec, 0);
    EXPECT_LT(booted.tv_nsec, 1'000'000'000);
}

} // namespace
} // namespace lumivale::codesign
