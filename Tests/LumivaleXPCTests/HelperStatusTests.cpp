#include "LumivaleXPC/HelperError.h"
#include "LumivaleXPC/HelperStatus.h"

#include <gtest/gtest.h>

namespace lumivale {
namespace {

HelperStatus fullStatus() {
    HelperStatus status;
    status.helperVersion = "1.0.0";
    status.protocolVersion = 4;
    status.sleepDisabled = true;
    status.lidClosed = true;
    status.clamshellCausesSleep = false;
    status.leases = {{"app", "app: timer", Date{1767225690.25}, 4711},
                     {"cli.12", "cli", Date{1767225700}, std::nullopt}};
    status.lastAction = HelperStatus::LastAction{"setSleepDisabled", Date{1767225600.5}, true, "true"};
    status.emergencyFloorPercent = 8;
    status.emergencyActive = false;
    return status;
}

TEST(HelperStatus, EncodesCompactWithSortedKeys) {
    EXPECT_EQ(fullStatus().encoded(),
              R"({"clamshellCausesSleep":false,"emergencyActive":false,"emergencyFloorPercent":8,)"
              R"("helperVersion":"1.0.0","lastAction":{"at":1767225600.5,"detail":"true","kind":"setSleepDisabled",)"
              R"("succeeded":true},"leases":[{"clientID":"app","expiresAt":1767225690.25,"pid":4711,)"
              R"("reason":"app: timer"},{"clientID":"cli.12","expiresAt":1767225700.0,"reason":"cli"}],)"
              R"("lidClosed":true,"protocolVersion":4,"sleepDisabled":true})");
}

TEST(HelperStatus, AbsentReadingsAreNullAndAbsentDetailsAreLeftOut) {
    HelperStatus status;
    status.helperVersion = "1.0.0";
    status.protocolVersion = 4;
    status.emergencyFloorPercent = 8;
    status.lastAction = std::nullopt;
    EXPECT_EQ(status.encoded(),
              R"({"clamshellCausesSleep":null,"emergencyActive":false,"emergencyFloorPercent":8,)"
              R"("helperVersion":"1.0.0","lastAction":null,"leases":[],"lidClosed":null,"protocolVersion":4,)"
              R"("sleepDisabled":false})");
    EXPECT_EQ(HelperStatus::decode(status.encoded()), status);

    status.lastAction = HelperStatus::LastAction{"start", Date{0.5}, true, std::nullopt};
    EXPECT_NE(status.encoded().find(R"("lastAction":{"at":0.5,"kind":"start","succeeded":true})"), std::string::npos)
        << status.encoded();
}

TEST(HelperStatus, DecodesWhatItEncodes) { EXPECT_EQ(HelperStatus::decode(fullStatus().encoded()), fullStatus()); }

TEST(HelperStatus, DecodingIsStrictOnRequiredFieldsOnly) {
    const std::string lenient = R"({"emergencyActive":true,"emergencyFloorPercent":12,"helperVersion":"0.9",)"
                                R"("leases":[{"clientID":"app","expiresAt":10,"reason":"r","pid":null}],)"
                                R"("protocolVersion":3,"sleepDisabled":false,"futureField":[1,2]})";
    const HelperStatus status = HelperStatus::decode(lenient);
    EXPECT_FALSE(status.lidClosed);
    EXPECT_FALSE(status.clamshellCausesSleep);
    EXPECT_FALSE(status.lastAction);
    ASSERT_EQ(status.leases.size(), 1u);
    EXPECT_EQ(status.leases[0].expiresAt, Date{10});
    EXPECT_FALSE(status.leases[0].pid);
    EXPECT_EQ(status.emergencyFloorPercent, 12);
}

TEST(HelperStatus, MalformedInputFailsWithInternalError) {
    const std::string valid = fullStatus().encoded();
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = valid;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    const std::string cases[] = {
        "",
        "not json",
        "[]",
        replaced(R"("leases":[)", R"("leasesGone":[)"),
        replaced(R"("leases":[{"clientID":"app","expiresAt":1767225690.25,"pid":4711,"reason":"app: timer"},)"
                 R"({"clientID":"cli.12","expiresAt":1767225700.0,"reason":"cli"}])",
                 R"("leases":null)"),
        replaced(R"("sleepDisabled":true)", R"("sleepDisabled":"yes")"),
        replaced(R"("lidClosed":true)", R"("lidClosed":"closed")"),
        replaced(R"("pid":4711)", R"("pid":4294967296)"),
        replaced(R"("protocolVersion":4)", R"("protocolVersion":4.5)"),
        replaced(R"("expiresAt":1767225700.0)", R"("expiresAt":"2026-01-01T00:00:00Z")"),
        replaced(R"("kind":"setSleepDisabled",)", ""),
        replaced(R"("helperVersion":"1.0.0")", R"("helperVersion":null)"),
    };
    for (const auto& text : cases) {
        try {
            HelperStatus::decode(text);
            ADD_FAILURE() << "decoded: " << text;
        } catch (const HelperError& error) {
            EXPECT_EQ(error.code(), HelperErrorCode::internalError);
            ASSERT_TRUE(error.message());
            EXPECT_EQ(error.message()->rfind("Malformed HelperStatus: ", 0), 0u) << *error.message();
        }
    }
}

} // namespace
} // namespace lumivale
