#include "LumivaleXPC/LumivaleBuildConfig.h"
#include "LumivaleXPC/LumivaleClientID.h"
#include "LumivaleXPC/LumivaleCodeRequirement.h"
#include "LumivaleXPC/LumivaleXPCConstants.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace lumivale {
namespace {

const std::string anchor = "anchor apple generic and certificate 1[field.1.2.840.113635.100.6.2.6] exists and "
                           "certificate leaf[field.1.2.840.113635.100.6.1.13] exists and "
                           "certificate leaf[subject.OU] = \"ABCDE12345\"";

TEST(BuildConfig, DerivedNamesFollowTheBundleIdentifier) {
    const std::string& bundle = LumivaleBuildConfig::bundleID();
    EXPECT_FALSE(bundle.empty());
    EXPECT_EQ(LumivaleXPCConstants::helperLabel(), bundle + ".helper");
    EXPECT_EQ(LumivaleXPCConstants::machServiceName(), LumivaleXPCConstants::helperLabel());
    EXPECT_EQ(LumivaleXPCConstants::appBundleID(), bundle);
    EXPECT_EQ(LumivaleXPCConstants::cliIdentifier(), bundle + ".cli");
    EXPECT_EQ(LumivaleXPCConstants::helperUnitName(), bundle + ".helper.service");
    EXPECT_EQ(LumivaleBuildConfig::supportFolderName(), LumivaleBuildConfig::appName());
    EXPECT_EQ(LumivaleCodeRequirement::teamID(), LumivaleBuildConfig::teamID());
    EXPECT_EQ(LumivaleXPCConstants::emergencyFloorRange.description(), "3...20");
}

TEST(BuildConfig, RequirementTexts) {
    const std::string helper = "identifier \"" + LumivaleXPCConstants::helperLabel() + "\"";
    const std::string clients = "(identifier \"" + LumivaleXPCConstants::appBundleID() + "\" or identifier \"" +
                                LumivaleXPCConstants::cliIdentifier() + "\")";
    EXPECT_EQ(LumivaleCodeRequirement::developerIDAnchor("ABCDE12345"), anchor);
    EXPECT_EQ(LumivaleCodeRequirement::helperRequirement(false, "ABCDE12345"), anchor + " and " + helper);
    EXPECT_EQ(LumivaleCodeRequirement::clientRequirement(false, "ABCDE12345"), anchor + " and " + clients);
    // The development form is the bare identifier clause, whatever the team.
    EXPECT_EQ(LumivaleCodeRequirement::helperRequirement(true, "ABCDE12345"), helper);
    EXPECT_EQ(LumivaleCodeRequirement::clientRequirement(true, "whatever"), clients);
}

TEST(BuildConfig, ReleaseConfigurationCheck) {
    struct Case {
        bool dev;
        std::string teamID;
        std::optional<std::string> problem;
    };
    const Case cases[] = {
        {false, "ABCDE12345", std::nullopt},
        {false, "0123456789", std::nullopt},
        {false, "TEAMID_PLACEHOLDER", "Release build still uses TEAMID_PLACEHOLDER as Team ID"},
        {false, "ABCDE1234", "Invalid Team ID \"ABCDE1234\""},
        {false, "ABCDE123456", "Invalid Team ID \"ABCDE123456\""},
        {false, "ABCDe12345", "Invalid Team ID \"ABCDe12345\""},
        {false, "ABCD 12345", "Invalid Team ID \"ABCD 12345\""},
        {false, "ABCDÉ1234", "Invalid Team ID \"ABCDÉ1234\""}, // 10 bytes, 9 characters
        {false, "ABCDÉ12345", "Invalid Team ID \"ABCDÉ12345\""},
        {false, "", "Invalid Team ID \"\""},
        {true, "TEAMID_PLACEHOLDER", std::nullopt},
        {true, "bad", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LumivaleCodeRequirement::releaseConfigurationProblem(c.dev, c.teamID), c.problem) << c.teamID;
}

TEST(BuildConfig, SupportDirectoryIsTheAppsFolderInTheUsersDataFolder) {
    const std::string app = LumivaleBuildConfig::appName();
    const auto environment = [](std::optional<std::string> xdgDataHome) {
        return [xdgDataHome](const char* name) {
            return std::string_view(name) == "XDG_DATA_HOME" ? xdgDataHome : std::nullopt;
        };
    };
    const auto home = [](std::optional<std::string> value) { return [value] { return value; }; };
    EXPECT_EQ(LumivaleBuildConfig::supportDirectory(UserFolders::resolve(environment("/data"), home("/home/ann"))),
              "/data/" + app);
    EXPECT_EQ(LumivaleBuildConfig::supportDirectory(UserFolders::resolve(environment("rel"), home("/home/ann"))),
              "/home/ann/.local/share/" + app);
    // No home at all: the same answer as every other folder of the user, under a home that is not there.
    EXPECT_EQ(LumivaleBuildConfig::supportDirectory(UserFolders::resolve(environment(std::nullopt), home(""))),
              "/nonexistent/.local/share/" + app);
}

TEST(BuildConfig, ClientIdentifiers) {
    EXPECT_EQ(LumivaleClientID::app, "app");
    EXPECT_EQ(LumivaleClientID::cli(4711), "cli.4711");
    EXPECT_EQ(LumivaleClientID::cli(0), "cli.0");
    EXPECT_EQ(LumivaleClientID::cli(-5), "cli.-5");
}

} // namespace
} // namespace lumivale
