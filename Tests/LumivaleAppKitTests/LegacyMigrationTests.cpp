#include "LumivaleAppKit/Migration/LegacyMigration.h"
#include "LumivaleIntegrations/LegacyRalo.h"
#include "Platform/SystemLog/CapturingLogSink.h"
#include "Support/TemporaryFolder.h"
#include "Support/TestFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>

namespace lumivale {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::TemporaryFolder;
using testing::writeFile;

constexpr std::string_view appDomain = "org.example.App";

struct Fixture {
    Fixture()
        : store(folder / "config"), sink(std::make_shared<CapturingLogSink>()), logger("test", "migration", sink) {}

    fs::path domainFile(std::string_view name) const {
        return folder / "config" / std::string(name) / (std::string(name) + ".json");
    }

    TemporaryFolder folder;
    FolderDomainStore store;
    std::shared_ptr<CapturingLogSink> sink;
    Logger logger;
};

TEST(LegacyMigration, DefaultsMergeRules) {
    const auto legacy = json::Value{{"RaloSettingsTab", 2}, {"settings.v1", "S"}, {"AppleLanguages", "cs"}};
    struct Case {
        const char* name;
        std::optional<json::Value> legacy;
        std::optional<json::Value> current;
        std::optional<json::Value> expected;
    };
    const Case cases[] = {
        {"into nothing", legacy, std::nullopt,
         json::Value{{"LumivaleSettingsTab", 2}, {"settings.v1", "S"}, {"AppleLanguages", "cs"}}},
        {"beside system keys", legacy, json::Value{{"NSWindow Frame main", "0 0 1 1"}, {"AppleLanguages", "en"}},
         json::Value{{"LumivaleSettingsTab", 2},
                     {"settings.v1", "S"},
                     {"AppleLanguages", "cs"},
                     {"NSWindow Frame main", "0 0 1 1"}}},
        {"the application has its own", legacy, json::Value{{"quickTimer", 60}}, std::nullopt},
        {"no predecessor", std::nullopt, std::nullopt, std::nullopt},
        {"empty predecessor", json::Value::object(), std::nullopt, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LegacyMigration::defaultsToMigrate(c.legacy, c.current), c.expected) << c.name;
}

TEST(LegacyMigration, CopiesPreferencesOnceAndNeverOverwrites) {
    Fixture f;
    writeFile(f.domainFile(LegacyRalo::bundleID), R"({"RaloSettingsTab": 2, "settings.v1": {"$data": "{}"}})");
    ASSERT_TRUE(LegacyMigration::migrateDefaults(f.store, appDomain, f.logger));
    const auto migrated = json::parse(readFile(f.domainFile(appDomain)));
    EXPECT_EQ(migrated, (json::Value{{"LumivaleSettingsTab", 2}, {"settings.v1", {{"$data", "{}"}}}}));
    struct stat info {};
    ASSERT_EQ(::stat(f.domainFile(appDomain).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // The next launch: the application's domain is its own now.
    writeFile(f.domainFile(LegacyRalo::bundleID), R"({"RaloSettingsTab": 5})");
    EXPECT_FALSE(LegacyMigration::migrateDefaults(f.store, appDomain, f.logger));
    EXPECT_EQ(json::parse(readFile(f.domainFile(appDomain))), migrated);
    EXPECT_EQ(readFile(f.domainFile(LegacyRalo::bundleID)), R"({"RaloSettingsTab": 5})");
}

TEST(LegacyMigration, AnUnreadableOwnDomainIsKeptAsideNotLost) {
    Fixture f;
    writeFile(f.domainFile(LegacyRalo::bundleID), R"({"RaloSettingsTab": 2})");
    writeFile(f.domainFile(appDomain), "{broken");
    ASSERT_TRUE(LegacyMigration::migrateDefaults(f.store, appDomain, f.logger));
    EXPECT_EQ(readFile(f.domainFile(appDomain).string() + ".corrupt"), "{broken");
}

TEST(LegacyMigration, APredecessorDomainThatIsNoFileIsNotWaitedFor) {
    Fixture f;
    const auto fifo = f.domainFile(LegacyRalo::bundleID);
    fs::create_directories(fifo.parent_path());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    bool migrated = true;
    EXPECT_TRUE(testing::returnsWithoutWaitingOn(
        fifo, [&] { migrated = LegacyMigration::migrateDefaults(f.store, appDomain, f.logger); }));
    EXPECT_FALSE(migrated);
    EXPECT_TRUE(fs::is_fifo(fifo)); // the predecessor's files are never changed
    EXPECT_FALSE(fs::exists(f.domainFile(appDomain)));
}

TEST(LegacyMigration, CopiesTheHistoryOnlyWhenOursIsMissing) {
    Fixture f;
    const auto support = f.folder / "data";
    const auto oldFile = support / std::string(LegacyRalo::supportFolderName) / "history.json";
    const auto newFile = support / "Lumivale/history.json";
    EXPECT_FALSE(LegacyMigration::migrateHistory(support, "Lumivale", f.logger)); // no predecessor

    writeFile(oldFile, "{\"capacity\": 200, \"entries\": []}\n");
    ASSERT_TRUE(LegacyMigration::migrateHistory(support, "Lumivale", f.logger));
    EXPECT_EQ(readFile(newFile), readFile(oldFile));
    EXPECT_TRUE(fs::exists(oldFile));
    struct stat info {};
    ASSERT_EQ(::stat(newFile.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    writeFile(newFile, "ours");
    EXPECT_FALSE(LegacyMigration::migrateHistory(support, "Lumivale", f.logger));
    EXPECT_EQ(readFile(newFile), "ours");
    fs::remove(newFile);
    fs::create_symlink("/nonexistent", newFile); // even a dangling link of ours is not replaced
    EXPECT_FALSE(LegacyMigration::migrateHistory(support, "Lumivale", f.logger));
    EXPECT_TRUE(f.sink->messages().empty());
}

TEST(LegacyMigration, AFailedCopyIsLoggedAndTriedAgainNextLaunch) {
    Fixture f;
    const auto support = f.folder / "data";
    writeFile(support / std::string(LegacyRalo::supportFolderName) / "history.json", "{}");
    writeFile(support / "Lumivale", "a file where the folder goes");
    EXPECT_FALSE(LegacyMigration::migrateHistory(support, "Lumivale", f.logger));
    ASSERT_EQ(f.sink->messages().size(), 1u);
    EXPECT_EQ(f.sink->messages()[0].rfind("History migration failed: ", 0), 0u);

    fs::remove(support / "Lumivale");
    EXPECT_TRUE(LegacyMigration::migrateHistory(support, "Lumivale", f.logger));
}

TEST(LegacyMigration, LegacyHelperIsFoundByAnyOfItsPaths) {
    const auto& paths = LegacyMigration::legacyHelperPaths();
    EXPECT_FALSE(LegacyMigration::legacyHelperInstalled([](const std::string&) { return false; }));
    for (const auto& installed : paths)
        EXPECT_TRUE(LegacyMigration::legacyHelperInstalled([&](const std::string& path) { return path == installed; }));
    // An administrator's unit counts as much as the package's.
    EXPECT_TRUE(LegacyMigration::legacyHelperInstalled(
        [](const std::string& path) { return path == "/etc/systemd/system/org.ralo.Ralo.helper.service"; }));
    EXPECT_NE(paths[0].find(LegacyRalo::helperLabel), std::string::npos);
}

} // namespace
} // namespace lumivale
