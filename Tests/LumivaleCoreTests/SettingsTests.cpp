/*
 * Checks the decoding, encoding and validation of a settings record as separate steps. Decoding
 * fills gaps with defaults and rejects wrong types, but lets out-of-range values through, so a
 * caller must run validated() before relying on the ranges. Encoding refuses numbers that JSON
 * cannot express. Validation returns a corrected copy, and running it on its own result changes
 * nothing.
 */
#include "LumivaleCore/Settings.h"
#include "LumivaleCore/SettingsCoding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace lumivale {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
const double nan = std::nan("");

// Stops short of validated(), so tests see the values just as the text gave them.
Settings decode(const char* text) { return settingsFromJSON(json::parse(text)); }

TEST(SettingsDecoding, MissingOrNullKeysTakeDefaults) {
    EXPECT_EQ(decode("{}"), Settings());
    EXPECT_EQ(decode(R"({"notifyOnEnd":null,"batteryFloorPercent":null,"unknownKey":[1]})"), Settings());
    // For this key, missing and null differ: missing takes the default of 28800 s (8 hours), while
    // null means no limit.
    EXPECT_EQ(decode("{}").maxSessionDuration, 28800);
    EXPECT_EQ(decode(R"({"maxSessionDuration":null})").maxSessionDuration, std::nullopt);
    const Settings read = decode(R"({"batteryFloorPercent":100,"thermalCutoff":"nominal","autoModeProcesses":[]})");
    EXPECT_EQ(read.batteryFloorPercent, 100); // decoding does not validate
    EXPECT_EQ(read.thermalCutoff, ThermalLevel::nominal);
    // An empty list is a choice of its own and is not replaced by the default names.
    EXPECT_TRUE(read.autoModeProcesses.empty());
}

TEST(SettingsDecoding, WrongTypeFailsTheWholeRecord) {
    // Nothing is converted: "20" is not a number, 20.7 is not cut to 20 and 1 is not true. One bad
    // list element is enough to fail the record.
    for (const char* text : {R"({"batteryFloorPercent":"20"})", R"({"batteryFloorPercent":20.7})",
                             R"({"thermalCutoff":"hot"})", R"({"onlyOnAC":1})", R"({"autoModeProcesses":"claude"})",
                             R"({"hookIntegratedAgents":["claude",2]})", R"({"maxSessionDuration":"8h"})", "[]"})
        EXPECT_THROW(decode(text), json::DecodingError) << text;
}

TEST(SettingsEncoding, RoundTripsAndWritesNullForNoLimit) {
    Settings settings;
    settings.maxSessionDuration.reset();
    settings.hookIntegratedAgents = {"claude"};
    const json::Value encoded = toJSON(settings);
    // The unset duration still counts among the keys. If it were left out, reading the text back
    // would bring in the 28800 s default instead of no limit.
    EXPECT_EQ(encoded.size(), 11u);
    EXPECT_TRUE(encoded.at("maxSessionDuration").is_null());
    EXPECT_EQ(settingsFromJSON(json::parse(json::writeCompact(encoded))), settings);
}

TEST(SettingsEncoding, RefusesNonFiniteNumbersInsteadOfWritingNull) {
    // Written as null, an infinite limit would come back as "no limit".
    for (double bad : {inf, -inf, nan}) {
        Settings settings;
        settings.maxSessionDuration = bad;
        EXPECT_THROW(toJSON(settings), json::EncodingError);
        // Back to defaults, so the next throw can come only from the grace period.
        settings = Settings();
        settings.autoModeGracePeriod = bad;
        EXPECT_THROW(toJSON(settings), json::EncodingError);
    }
}

TEST(SettingsValidation, BringsEveryValueIntoRange) {
    struct Case {
        Settings given;
        Settings expected;
    };
    // Changes one field of a default record. As whole records are compared, each case also shows
    // that the other fields stay as they were.
    auto with = [](auto change) {
        Settings settings;
        change(settings);
        return settings;
    };
    // Finite values outside a range mostly move to the nearest bound, such as a battery floor of 0
    // to 5 or 100 to 80. The session duration differs: zero, negative or infinite values return to
    // the default, and 1e6 stays because no upper bound applies there. An infinite grace period
    // becomes 0, not the 3600 maximum.
    const Case cases[] = {
        {with([](Settings& s) { s.batteryFloorPercent = 0; }), with([](Settings& s) { s.batteryFloorPercent = 5; })},
        {with([](Settings& s) { s.batteryFloorPercent = 100; }), with([](Settings& s) { s.batteryFloorPercent = 80; })},
        {with([](Settings& s) { s.emergencyFloorPercent = 1; }),
         with([](Settings& s) { s.emergencyFloorPercent = 3; })},
        {with([](Settings& s) { s.emergencyFloorPercent = 50; }),
         with([](Settings& s) { s.emergencyFloorPercent = 20; })},
        {with([](Settings& s) { s.thermalCutoff = ThermalLevel::nominal; }),
         with([](Settings& s) { s.thermalCutoff = ThermalLevel::fair; })},
        {with([](Settings& s) { s.maxSessionDuration = 0; }), Settings()},
        {with([](Settings& s) { s.maxSessionDuration = -5; }), Settings()},
        {with([](Settings& s) { s.maxSessionDuration = inf; }), Settings()},
        {with([](Settings& s) { s.maxSessionDuration = 1e6; }), with([](Settings& s) { s.maxSessionDuration = 1e6; })},
        {with([](Settings& s) { s.maxSessionDuration.reset(); }),
         with([](Settings& s) { s.maxSessionDuration.reset(); })},
        {with([](Settings& s) { s.autoModeGracePeriod = -1; }), with([](Settings& s) { s.autoModeGracePeriod = 0; })},
        {with([](Settings& s) { s.autoModeGracePeriod = inf; }), with([](Settings& s) { s.autoModeGracePeriod = 0; })},
        {with([](Settings& s) { s.autoModeGracePeriod = 7200; }),
         with([](Settings& s) { s.autoModeGracePeriod = 3600; })},
        {with([](Settings& s) { s.agentStaleTimeout = inf; }), Settings()},
        {with([](Settings& s) { s.agentStaleTimeout = 10; }), with([](Settings& s) { s.agentStaleTimeout = 60; })},
        {with([](Settings& s) { s.agentStaleTimeout = 1e6; }), with([](Settings& s) { s.agentStaleTimeout = 86400; })},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(cases[i].given.validated(), cases[i].expected) << "case " << i;
        // A corrected record must pass through unchanged, so validating twice does no harm.
        EXPECT_EQ(cases[i].expected.validated(), cases[i].expected) << "idempotent, case " << i;
    }
    // NaN never compares equal, so check the replaced values directly.
    Settings nans;
    nans.maxSessionDuration = nan;
    nans.autoModeGracePeriod = nan;
    nans.agentStaleTimeout = nan;
    // Comparisons with NaN are false, so range checks written as "less than" or "greater than"
    // would let it through; it has to be caught separately.
    const Settings fixed = nans.validated();
    EXPECT_EQ(fixed.maxSessionDuration, 28800);
    EXPECT_EQ(fixed.autoModeGracePeriod, 0);
    EXPECT_EQ(fixed.agentStaleTimeout, 1800);
}

TEST(SettingsValidation, NormalisesNameLists) {
    Settings settings;
    // Names lose outer spaces and tabs, become lower case and keep first-seen order; empty and
    // repeated ones go. A newline is not trimmed. The last two strings spell the same accented
    // word, once with a single code point and once with a combining mark, so they count as
    // duplicates and the first spelling stays.
    settings.autoModeProcesses = {"  Claude ",   "claude",      "", "\tDocker", "DOCKER", "cargo\n",
                                  "caf\xc3\xa9", "cafe\xcc\x81"};
    settings.hookIntegratedAgents = {" CODEX", "codex"};
    const Settings valid = settings.validated();
    EXPECT_EQ(valid.autoModeProcesses, (std::vector<std::string>{"claude", "docker", "cargo\n", "caf\xc3\xa9"}));
    EXPECT_EQ(valid.hookIntegratedAgents, (std::vector<std::string>{"codex"}));
}

TEST(Settings, EqualityIsOrderSensitiveAndNaNNeverEqual) {
    Settings a, b;
    // The same names in another order make a different record.
    std::swap(b.autoModeProcesses[0], b.autoModeProcesses[1]);
    EXPECT_NE(a, b);
    Settings n;
    // A record holding NaN differs even from itself, so comparing records to detect a change would
    // report one each time.
    n.autoModeGracePeriod = nan;
    EXPECT_NE(n, n);
}

} // namespace
} // namespace lumivale
