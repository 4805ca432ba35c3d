#include "LumivaleCore/BatteryFlow.h"
#include "LumivaleCore/LineThrottle.h"
#include "LumivaleCore/MonotonicInstant.h"
#include "LumivaleCore/PeerLineBudget.h"
#include "LumivaleCore/SystemSnapshot.h"
#include "LumivaleCore/SystemSnapshotCoding.h"
#include "LumivaleCore/ThermalLevel.h"
#include "LumivaleCore/TokenBucket.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <unordered_set>
#include <vector>

namespace lumivale {
namespace {

TEST(TokenBucket, AllowsCapacityAtOneInstantThenRefillsWithElapsedTime) {
    TokenBucket bucket(20, 2);
    const MonotonicInstant now{1000};
    for (int i = 0; i < 20; ++i) EXPECT_TRUE(bucket.take(now)) << i;
    EXPECT_FALSE(bucket.take(now));
    EXPECT_TRUE(bucket.take(now + 0.5)); // half a second at 2 per second is one token
    EXPECT_FALSE(bucket.take(now + 0.5));
}

TEST(TokenBucket, FirstTakeAddsNothingAndBackwardClockAddsNothing) {
    TokenBucket bucket(2, 1);
    EXPECT_TRUE(bucket.take(MonotonicInstant{1e9}));
    EXPECT_TRUE(bucket.take(MonotonicInstant{1e9}));
    EXPECT_FALSE(bucket.take(MonotonicInstant{1e9}));
    EXPECT_FALSE(bucket.take(MonotonicInstant{1e9 - 50})); // before `last`: nothing added, `last` moves back
    EXPECT_TRUE(bucket.take(MonotonicInstant{1e9 - 49}));
}

TEST(TokenBucket, RefusedTakeStillRecordsTheInstant) {
    TokenBucket bucket(1, 1);
    EXPECT_TRUE(bucket.take(MonotonicInstant{0}));
    EXPECT_FALSE(bucket.take(MonotonicInstant{0.5}));
    // Only 0.5 s passed since the refused take: the earlier half second is not credited twice.
    EXPECT_FALSE(bucket.take(MonotonicInstant{0.9}));
    EXPECT_TRUE(bucket.take(MonotonicInstant{1.0}));
}

TEST(TokenBucket, ClampsItsParametersAndCarriesFractions) {
    EXPECT_EQ(TokenBucket(0.5, 1).capacity(), 1);
    EXPECT_EQ(TokenBucket(std::nan(""), std::nan("")).capacity(), 1);
    EXPECT_EQ(TokenBucket(std::nan(""), std::nan("")).refillPerSecond(), 0);
    TokenBucket neverRefills(1, -3);
    EXPECT_TRUE(neverRefills.take(MonotonicInstant{0}));
    EXPECT_FALSE(neverRefills.take(MonotonicInstant{1000}));

    TokenBucket fractional(2, 1);
    fractional.take(MonotonicInstant{0});
    fractional.take(MonotonicInstant{0}); // empty
    EXPECT_TRUE(fractional.take(MonotonicInstant{1.25}));
    EXPECT_DOUBLE_EQ(fractional.tokens(), 0.25);
    EXPECT_FALSE(fractional.take(MonotonicInstant{1.25}));
    fractional.take(MonotonicInstant{100});
    EXPECT_LE(fractional.tokens(), fractional.capacity());
}

TEST(LineThrottle, PassesTheLimitPerWindowAndCountsWhatItLeftOut) {
    LineThrottle throttle(2, 10);
    std::vector<std::string> passed;
    for (double at : {0.0, 1.0, 2.0, 3.0, 9.9, 10.0, 11.0, 12.0, 5.0})
        if (const auto line = throttle.pass(at)) passed.push_back(std::to_string(int(at)) + line->note());
    // 2, 3 and 9.9 are left out; 10 opens a new window; 5 (the clock went back) opens another.
    EXPECT_EQ(passed, (std::vector<std::string>{"0", "1", "10 (3 like it left out)", "11", "5 (1 like it left out)"}));
}

// A flood by one user: its lines stop at the bound and are summed up once its window runs out;
// another user's lines pass meanwhile; users past the bound share one budget.
TEST(PeerLineBudget, BoundsEachUsersLinesAndSumsUpTheRest) {
    PeerLineBudget budget("connection", 2, 10, 2);
    std::vector<std::string> written;
    const auto line = [&](uid_t uid, double at) {
        auto admission = budget.admit(uid, at);
        for (auto& summary : admission.summaries) written.push_back(std::move(summary));
        if (admission.write) written.push_back(std::to_string(uid) + "@" + std::to_string(int(at)));
    };
    for (int i = 0; i < 1000; ++i) line(65534, 1.0 + i * 0.001);
    line(1000, 2);
    line(1000, 3);
    line(7, 4); // a third user: past the bound, into the shared budget
    line(8, 4);
    line(9, 5);        // the shared budget is spent
    line(65534, 11.5); // its window ran out at 11
    EXPECT_EQ(written, (std::vector<std::string>{"65534@1", "65534@1", "1000@2", "1000@3", "7@4", "8@4",
                                                 "998 more connection line(s) from uid 65534 in the last 10 s left out",
                                                 "65534@11"}));
    // The shared budget's left-out line is reported with the next line after its window; 1000's
    // window ran out with nothing left out, quietly. A clock that went back ends every window.
    written.clear();
    line(1000, 15);
    line(42, 1);
    EXPECT_EQ(written, (std::vector<std::string>{"1 more connection line(s) from other uids in the last 10 s left out",
                                                 "1000@15", "42@1"}));
    EXPECT_EQ(budget.followedUsers(), 1u);
}

TEST(BatteryFlow, FirstRuleThatAppliesDecides) {
    struct Case {
        bool onAC;
        std::optional<bool> charging;
        std::optional<std::int64_t> milliamps;
        std::optional<std::int64_t> minutes;
        std::optional<bool> expected;
    };
    const Case cases[] = {
        {false, true, 500, std::nullopt, true},       // on battery even while "charging"
        {true, true, -500, 30, false},                // charging wins over the current
        {true, std::nullopt, 0, std::nullopt, false}, // zero current is not discharging
        {true, false, -1, std::nullopt, true},
        {true, std::nullopt, std::nullopt, 1, true},
        {true, std::nullopt, std::nullopt, 65534, true},
        {true, std::nullopt, std::nullopt, 65535, std::nullopt},
        {true, std::nullopt, std::nullopt, 0, std::nullopt},
        {true, std::nullopt, std::nullopt, -5, std::nullopt},
        {true, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BatteryFlow::isDischarging(c.onAC, c.charging, c.milliamps, c.minutes), c.expected)
            << c.onAC << " " << c.milliamps.value_or(-999) << " " << c.minutes.value_or(-999);
}

TEST(MonotonicInstant, ArithmeticDateAndDescription) {
    const MonotonicInstant now{500};
    EXPECT_EQ((now + 90).date(now, Date{1000}), Date{1090});
    EXPECT_EQ((now - 10).date(now, Date{1000}), Date{990});
    EXPECT_EQ(MonotonicInstant{512} - now, 12);
    EXPECT_LT(now, now + 0.001);
    const std::unordered_set<MonotonicInstant> instants{now, MonotonicInstant{500}, MonotonicInstant{0},
                                                        MonotonicInstant{-0.0}};
    EXPECT_EQ(instants.size(), 2u); // hashing agrees with equality
    const std::pair<double, const char*> descriptions[] = {
        {12.5, "mono(12.5)"},  {3, "mono(3.0)"},           {0.1, "mono(0.1)"},          {0, "mono(0.0)"},
        {-2, "mono(-2.0)"},    {100000, "mono(100000.0)"}, {3e9, "mono(3000000000.0)"}, {0.0001, "mono(0.0001)"},
        {1e-5, "mono(1e-05)"}, {1e16, "mono(1e+16)"},
    };
    for (const auto& [seconds, text] : descriptions) EXPECT_EQ(MonotonicInstant{seconds}.description(), text);
}

TEST(ThermalLevel, RawValuesOrderAndProcessInfoMapping) {
    EXPECT_EQ(thermalLevelFromRawValue("serious"), ThermalLevel::serious);
    EXPECT_EQ(thermalLevelFromRawValue("Serious"), std::nullopt);
    EXPECT_EQ(rawValue(ThermalLevel::critical), "critical");
    EXPECT_TRUE(ThermalLevel::critical > ThermalLevel::serious && ThermalLevel::serious > ThermalLevel::fair &&
                ThermalLevel::fair > ThermalLevel::nominal);
    EXPECT_EQ(std::max(ThermalLevel::fair, ThermalLevel::serious), ThermalLevel::serious);
    const std::pair<long long, ThermalLevel> mapping[] = {{0, ThermalLevel::nominal},  {1, ThermalLevel::fair},
                                                          {2, ThermalLevel::serious},  {3, ThermalLevel::critical},
                                                          {7, ThermalLevel::critical}, {-1, ThermalLevel::critical}};
    for (const auto& [raw, level] : mapping) EXPECT_EQ(thermalLevelFromProcessInfo(raw), level) << raw;
}

TEST(SystemSnapshot, DrainingAndBatteryPower) {
    struct Case {
        bool hasBattery, onAC;
        std::optional<bool> discharging;
        bool draining, onBattery;
    };
    const Case cases[] = {
        {false, false, true, false, false}, {true, true, std::nullopt, false, false},
        {true, true, false, false, false},  {true, true, true, true, false},
        {true, false, false, true, true},   {true, false, std::nullopt, true, true},
    };
    for (const auto& c : cases) {
        SystemSnapshot snapshot{.isOnAC = c.onAC, .hasBattery = c.hasBattery, .isDischarging = c.discharging};
        EXPECT_EQ(snapshot.isBatteryDraining(), c.draining);
        EXPECT_EQ(snapshot.isOnBatteryPower(), c.onBattery);
    }
}

TEST(SystemSnapshot, JSONFormLeavesOutAbsentOptionals) {
    const auto dates = json::DateCoding::secondsSince1970;
    const SystemSnapshot bare{.isOnAC = true, .runningProcesses = {"cargo", "aider"}, .timestamp = Date{12.5}};
    EXPECT_EQ(json::writeCompact(toJSON(bare, dates)),
              R"({"hasBattery":false,"isLowPowerMode":false,"isOnAC":true,)"
              R"("runningProcesses":["aider","cargo"],"thermal":"nominal","timestamp":12.5})");
    const SystemSnapshot full{40, false, true, ThermalLevel::fair, true, true, {"claude"}, Date{99}, false, true};
    for (const auto& snapshot : {bare, full})
        EXPECT_EQ(systemSnapshotFromJSON(toJSON(snapshot, dates), dates), snapshot);
    json::Value unknownLevel = toJSON(full, dates);
    unknownLevel["thermal"] = "hot";
    json::Value missingFlag = toJSON(full, dates);
    missingFlag.erase("hasBattery");
    for (const auto& bad : {unknownLevel, missingFlag})
        EXPECT_THROW(systemSnapshotFromJSON(bad, dates), json::DecodingError) << bad.dump();
}

} // namespace
} // namespace lumivale
