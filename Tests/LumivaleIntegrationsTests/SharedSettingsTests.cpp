#include "Support/TemporaryFolder.h"

#include "LumivaleIntegrations/AppDefaults.h"
#include "LumivaleIntegrations/LegacyRalo.h"
#include "LumivaleIntegrations/SharedSettings.h"
#include "LumivaleXPC/LumivaleBuildConfig.h"
#include "Platform/UserDefaults/DataValue.h"
#include "Platform/UserDefaults/FileUserDefaults.h"
#include "Platform/UserDefaults/InMemoryUserDefaults.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

namespace lumivale {
namespace {

using testing::TemporaryFolder;

TEST(SharedSettings, ChoosesTheStandardDefaultsOnlyForTheApplicationItself) {
    TemporaryFolder config;
    const defaults::DefaultsFolder folder(config.path() / LumivaleBuildConfig::bundleID(), {});
    const auto standard = std::make_shared<defaults::InMemoryUserDefaults>();

    EXPECT_EQ(SharedSettings::domain(), LumivaleBuildConfig::bundleID());
    EXPECT_EQ(SharedSettings::defaults(LumivaleBuildConfig::bundleID(), standard, folder), standard);
    for (const std::optional<std::string_view> caller :
         {std::optional<std::string_view>("org.example.Other"), std::optional<std::string_view>()}) {
        const auto suite =
            std::dynamic_pointer_cast<defaults::FileUserDefaults>(SharedSettings::defaults(caller, standard, folder));
        ASSERT_TRUE(suite);
        EXPECT_EQ(suite->file(),
                  config.path() / LumivaleBuildConfig::bundleID() / (LumivaleBuildConfig::bundleID() + ".json"));
    }
    EXPECT_EQ(AppDefaults::forDomain("org.example.Other", "org.example.Other", standard, folder), standard);
    EXPECT_EQ(AppDefaults::forDomain("../escape", std::nullopt, standard, folder), nullptr);
    EXPECT_EQ(AppDefaults::forDomain("x", std::nullopt, standard, defaults::DefaultsFolder(std::nullopt, {})), nullptr);
}

TEST(SharedSettings, LoadAlwaysGivesAValidatedRecord) {
    const Settings validatedDefaults = Settings().validated();
    EXPECT_EQ(SharedSettings::load(nullptr), validatedDefaults);

    defaults::InMemoryUserDefaults stored;
    EXPECT_EQ(SharedSettings::load(&stored), validatedDefaults);
    for (const json::Value& bad : {defaults::dataValue("not json"), defaults::dataValue(R"({"onlyOnAC":"yes"})"),
                                   json::Value(R"({"batteryFloorPercent":30})"), json::Value(3)}) {
        stored.values[std::string(SharedSettings::key)] = bad;
        EXPECT_EQ(SharedSettings::load(&stored), validatedDefaults) << bad.dump();
    }

    stored.values[std::string(SharedSettings::key)] = defaults::dataValue(R"({"batteryFloorPercent":95})");
    EXPECT_EQ(SharedSettings::load(&stored).batteryFloorPercent, 80);
    stored.values[std::string(SharedSettings::key)] = defaults::dataValue(R"({"batteryFloorPercent":30})");
    EXPECT_EQ(SharedSettings::load(&stored).batteryFloorPercent, 30);
}

TEST(SharedSettings, ReadsWhatTheApplicationWroteThroughTheFileDefaults) {
    TemporaryFolder config;
    const defaults::DefaultsFolder testFolder(
        config.path() / "app", [](const std::filesystem::path& file, std::string_view bytes, unsigned mode) {
            std::ofstream(file) << bytes;
            ::chmod(file.c_str(), mode);
        });
    const auto app = AppDefaults::standard(testFolder);
    app->set(SharedSettings::key, defaults::dataValue(R"({"notifyOnEnd":false})"));
    const auto tool = SharedSettings::defaults(std::nullopt, nullptr, testFolder);
    EXPECT_FALSE(SharedSettings::load(tool.get()).notifyOnEnd);
}

TEST(LegacyRalo, RecognisesToolsInsideEitherProductsBundle) {
    EXPECT_EQ(LegacyRalo::helperLabel, std::string(LegacyRalo::bundleID) + ".helper");
    EXPECT_EQ(LegacyRalo::supportFolderName, LegacyRalo::bundleID);
    const struct {
        const char* path;
        bool matches;
    } cases[] = {
        {"/Applications/R\u00e1lo.app/Contents/MacOS/ralo", true},
        {"/Applications/Lumivale.app/Contents/Resources/lumivale", true},
        {"/opt/Ralo.app/bin//ralo", true},
        {"Ralo.app/ralo", true},
        {"/Applications/Ralo.app/Contents/MacOS/other", false},
        {"/usr/local/bin/ralo", false},
        {"/Applications/ralo.app/Contents/MacOS/ralo", false},
        {"/Applications/Ralo.app", false},
        {"/Applications/Ralo.apps/ralo", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(LegacyRalo::isAppBundleCLI(c.path), c.matches) << c.path;
}

TEST(LegacyRalo, RemovesOnlyAStaleLinkNamedRalo) {
    TemporaryFolder bin;
    const auto link = bin.path() / "ralo";
    EXPECT_FALSE(LegacyRalo::removeStaleCLILink(bin.path())); // nothing there

    std::ofstream(link) << "#!/bin/sh\n";
    EXPECT_FALSE(LegacyRalo::removeStaleCLILink(bin.path())); // a regular file stays
    std::filesystem::remove(link);

    std::filesystem::create_symlink("/usr/local/bin/ralo-real", link);
    EXPECT_FALSE(LegacyRalo::removeStaleCLILink(bin.path()));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    std::filesystem::remove(link);

    // The target need not exist; the link itself goes, never its target.
    const auto target = bin.path() / "Lumivale.app" / "lumivale";
    std::filesystem::create_directories(target.parent_path());
    std::ofstream(target) << "tool";
    std::filesystem::create_symlink(target, link);
    EXPECT_TRUE(LegacyRalo::removeStaleCLILink(bin.path()));
    EXPECT_FALSE(std::filesystem::is_symlink(link));
    EXPECT_TRUE(std::filesystem::exists(target));

    std::filesystem::create_symlink("../Ralo.app/Contents/MacOS/ralo", link); // relative, not resolved
    EXPECT_TRUE(LegacyRalo::removeStaleCLILink(bin.path()));
}

} // namespace
} // namespace lumivale
