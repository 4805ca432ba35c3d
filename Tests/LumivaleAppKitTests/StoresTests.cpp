/*
 * Checks how settings, session history and the app state report reach storage and come back, on
 * real files in temporary folders and, for some settings cases, on an in-memory domain. Tests save
 * or publish through one object and then read the raw bytes, or read through a fresh store on the
 * same path, so that state held in the first object can't hide a missing write. Failures are
 * provoked with planted files, a symbolic link or failing fakes. A failed save is dropped rather
 * than thrown, and a capturing sink counts the messages, because a failure that repeats should be
 * logged once.
 */
#include "LumivaleAppKit/Stores/FileSessionLogStore.h"
#include "LumivaleAppKit/Stores/FileStateReporter.h"
#include "LumivaleAppKit/Stores/UserDefaultsSettingsStore.h"
#include "LumivaleCore/SettingsCoding.h"
#include "LumivaleIntegrations/AppStateFile.h"
#include "Platform/FileSystem/FaultyFileSystem.h"
#include "Platform/SystemLog/CapturingLogSink.h"
#include "Platform/UserDefaults/DataValue.h"
#include "Platform/UserDefaults/DefaultsFolder.h"
#include "Platform/UserDefaults/InMemoryUserDefaults.h"
#include "Support/TemporaryFolder.h"
#include "Support/TestFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace lumivale {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::TemporaryFolder;
using testing::writeFile;

// The mask drops the file-type bits of st_mode and keeps the permission, setuid, setgid and sticky
// bits, so a private regular file compares equal to 0600. EXPECT_EQ lets the function go on, so a
// missing path records a failure and then yields 0 from the zeroed struct.
unsigned mode(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return info.st_mode & 07777;
}

// A session that ends 60 seconds after `start`, which counts seconds since 1970. The other fields
// are fixed, so two entries differ just by their times.
SessionLogEntry entry(double start) {
    return SessionLogEntry{Date{start}, Date{start + 60},  SessionModeKind::timed, SessionEndReason::timerElapsed(),
                           55,          ThermalLevel::fair};
}

// Root ignores permission bits, so the unwritable-folder cases only mean something for others.
bool runningAsRoot() { return ::geteuid() == 0; }

TEST(SettingsStore, RoundTripsTheRecordAsGivenAndLoadsItValidated) {
    TemporaryFolder folder;
    const auto domain = defaults::DefaultsFolder(folder / "config").suite("org.example.App");
    UserDefaultsSettingsStore store(domain);
    // Nothing is stored yet, so load gives the defaults, passed through the same validation as a
    // stored record.
    EXPECT_EQ(store.load(), Settings().validated());

    Settings settings;
    // 95 is more than validation lets through: the stored bytes keep 95, while load gives 80.
    settings.batteryFloorPercent = 95;
    settings.maxSessionDuration = std::nullopt;
    settings.autoModeProcesses = {"make"};
    store.save(settings);

    // Stored unvalidated and compact, so the command-line tool reads the same bytes.
    const auto stored = defaults::asData(*domain->object("settings.v1"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, json::writeCompact(toJSON(settings)));
    EXPECT_EQ(stored->find('\n'), std::string::npos);
    EXPECT_EQ(store.load(), settings.validated());
    EXPECT_EQ(store.load().batteryFloorPercent, 80);
    // The suite name becomes the file name, and only the owner may read or write the file.
    EXPECT_EQ(mode(folder / "config/org.example.App.json"), 0600u);
}

// Four ways to be unreadable: a bare number instead of data, JSON that is no object, a field of
// the wrong type, and text that is no JSON. Load must answer with the defaults in each case and
// not throw.
TEST(SettingsStore, UnreadableValuesGiveTheDefaults) {
    const std::vector<json::Value> values{
        json::Value(42),
        defaults::dataValue("[1, 2]"),
        defaults::dataValue("{\"batteryFloorPercent\": \"high\"}"),
        defaults::dataValue("not json"),
    };
    for (const auto& value : values) {
        auto domain = std::make_shared<defaults::InMemoryUserDefaults>();
        domain->values["settings.v1"] = value;
        EXPECT_EQ(UserDefaultsSettingsStore(domain).load(), Settings().validated()) << value.dump();
    }
}

TEST(SettingsStore, AFailedWriteIsDroppedAndLoggedOnce) {
    auto domain = std::make_shared<defaults::InMemoryUserDefaults>();
    domain->failWrites = true;
    auto sink = std::make_shared<CapturingLogSink>();
    UserDefaultsSettingsStore store(domain, sink);
    store.save(Settings());
    store.save(Settings());
    // Both saves failed, but the second failure in a row adds no message.
    EXPECT_EQ(sink->messages().size(), 1u);
    domain->failWrites = false;
    store.save(Settings());
    EXPECT_EQ(sink->messages().size(), 2u); // works again
    EXPECT_TRUE(domain->object("settings.v1"));

    // A null domain is a supported state: save must return without touching it, and load gives the
    // defaults.
    UserDefaultsSettingsStore withoutFolder(nullptr, sink);
    withoutFolder.save(Settings());
    EXPECT_EQ(withoutFolder.load(), Settings().validated());
}

TEST(HistoryStore, FirstLaunchIsEmptyAndWritesNothingUntilTheFirstSave) {
    TemporaryFolder folder;
    const auto url = folder / "data/Lumivale/history.json";
    FileSessionLogStore store(url);
    const auto log = store.load();
    EXPECT_EQ(log, SessionLog(200));
    // The store was built and loaded by now, and neither step may leave a file behind.
    EXPECT_FALSE(fs::exists(url));

    SessionLog first(200, {entry(1'740'000'000)});
    SessionLog second(200, {entry(1'740'000'000), entry(1'740'000'500)});
    store.save(first);
    // A save replaces the whole file: `second` already holds the first entry, and the file must
    // not end up with it twice.
    store.save(second);
    EXPECT_EQ(FileSessionLogStore(url).load(), second);
    EXPECT_EQ(readFile(url), second.historyFileText());
    // 1'740'000'000 seconds after the epoch is 21:20:00 UTC on 19 February 2025, so this pins
    // dates as ISO 8601 text in UTC, not as numbers.
    EXPECT_NE(readFile(url).find("\"2025-02-19T21:20:00Z\""), std::string::npos);
    EXPECT_EQ(mode(url), 0600u);
    // The save had to make the missing folder itself, and makes it private to the user.
    EXPECT_EQ(mode(url.parent_path()), 0700u);
}

TEST(HistoryStore, AnUnreadableFileIsKeptAsideBeforeTheNextSave) {
    // The texts fail at different depths: no JSON at all, JSON of the wrong top-level type, and an
    // object whose `entries` is no list.
    for (const std::string text : {"not json", "[]", "{\"entries\": 3}"}) {
        TemporaryFolder folder;
        const auto url = folder / "history.json";
        writeFile(url, text);
        auto sink = std::make_shared<CapturingLogSink>();
        FileSessionLogStore store(url, sink);
        EXPECT_EQ(store.load(), SessionLog(200)) << text;
        EXPECT_EQ(readFile(url), text); // loading alone changes nothing

        const SessionLog log(200, {entry(1'740'000'000)});
        store.save(log);
        EXPECT_EQ(readFile(folder / "history.json.corrupt"), text);
        EXPECT_EQ(FileSessionLogStore(url).load(), log);
        store.save(log); // kept aside once: the good file is not moved over the old copy
        EXPECT_EQ(readFile(folder / "history.json.corrupt"), text);
        EXPECT_FALSE(sink->messages().empty());
    }
}

// Each round plants a new bad file and uses a new store, as two launches would. The second store
// finds the name history.json.corrupt taken and must move on to a numbered one, or the first copy
// would be lost.
TEST(HistoryStore, ASecondUnreadableFileDoesNotReplaceTheFirstKeptCopy) {
    TemporaryFolder folder;
    const auto url = folder / "history.json";
    const SessionLog log(200, {entry(1'740'000'000)});
    for (const std::string text : {"first bad", "second bad"}) {
        writeFile(url, text);
        FileSessionLogStore store(url);
        EXPECT_EQ(store.load(), SessionLog(200));
        store.save(log);
    }
    EXPECT_EQ(readFile(folder / "history.json.corrupt"), "first bad");
    EXPECT_EQ(readFile(folder / "history.json.corrupt.2"), "second bad");
    EXPECT_EQ(FileSessionLogStore(url).load(), log);
}

// The data folder is a symbolic link to a folder of another user (or, where the test cannot be
// another user, to a folder of its own): neither store writes there.
TEST(Stores, WriteOnlyIntoADataFolderOfTheUsersOwn) {
    TemporaryFolder folder;
    const auto theirs = folder / "theirs";
    fs::create_directory(theirs);
    if (runningAsRoot()) {
        // Only root may give a folder away. 4242 merely has to differ from the user running the
        // test.
        ASSERT_EQ(::chown(theirs.c_str(), 4242, 4242), 0);
    }
    fs::create_directory_symlink(theirs, folder / "Lumivale");
    auto sink = std::make_shared<CapturingLogSink>();

    FileSessionLogStore history(folder / "Lumivale/history.json", sink);
    history.save(SessionLog(200, {entry(1'740'000'000)}));
    FileStateReporter reporter([&] { return folder / "Lumivale/state.json"; }, sink);
    AppStateReport report;
    report.pid = 4242;
    reporter.publish(report);

    // An empty folder also rules out leftovers such as a temporary file, not just the two final
    // names.
    EXPECT_TRUE(fs::is_empty(theirs));
    // Both stores share the sink, so two messages mean one refusal from each.
    ASSERT_EQ(sink->messages().size(), 2u);
    for (const auto& message : sink->messages())
        EXPECT_NE(message.find("is a symbolic link, not a folder of this user's own"), std::string::npos) << message;
}

TEST(HistoryStore, AFolderThatCannotBeMadeDropsTheSave) {
    TemporaryFolder folder;
    // A regular file stands where the parent folder should be, so no folder can be made there,
    // whoever runs the test.
    writeFile(folder / "file-not-folder", "");
    auto sink = std::make_shared<CapturingLogSink>();
    FileSessionLogStore nowhere(folder / "file-not-folder/history.json", sink);
    nowhere.save(SessionLog(200, {entry(1'740'000'000)}));
    ASSERT_EQ(sink->messages().size(), 1u);
    EXPECT_NE(sink->messages()[0].find("file-not-folder: Not a directory"), std::string::npos) << sink->messages()[0];
    // Load treats the unreachable path like a first launch and gives an empty log.
    EXPECT_EQ(nowhere.load(), SessionLog(200));
}

TEST(HistoryStore, AnUnwritableFolderDropsTheSaveAndKeepsTheOldFile) {
    TemporaryFolder folder;
    const auto url = folder / "history.json";
    const SessionLog old(200, {entry(1'740'000'000)});
    // Saved through the ordinary file system, so that there is an old file to lose.
    FileSessionLogStore(url).save(old);
    // What a folder without write access answers; root, whom no folder refuses, gets it too.
    FaultyFileSystem unwritable;
    unwritable.failCreate = FileError::fromErrno(EACCES);

    auto sink = std::make_shared<CapturingLogSink>();
    FileSessionLogStore store(url, sink, unwritable);
    // The log saved here is empty while the old one has an entry, so any overwrite would show in
    // the comparison below.
    store.save(SessionLog(200));
    store.save(SessionLog(200));
    EXPECT_EQ(FileSessionLogStore(url).load(), old);
    ASSERT_EQ(sink->messages().size(), 1u);
    EXPECT_NE(sink->messages()[0].find("Permission denied"), std::string::npos) << sink->messages()[0];
}

TEST(StateReporter, PublishesTheReportWhereTheToolReadsIt) {
    TemporaryFolder folder;
    fs::path location = folder / "one/state.json";
    auto sink = std::make_shared<CapturingLogSink>();
    // The lambda captures `location` by reference, so assigning to it later moves the reporter's
    // target without building a new reporter.
    FileStateReporter reporter([&] { return location; }, sink);
    AppStateReport report;
    report.pid = 4242;
    report.updatedAt = Date{1'740'000'000};
    report.status = "holding";
    report.mode = "manual";
    reporter.publish(report);
    EXPECT_EQ(AppStateFile::read(location), report);
    EXPECT_EQ(mode(location), 0600u);

    location = folder / "two/state.json"; // computed afresh on every call
    reporter.publish(report);
    EXPECT_EQ(AppStateFile::read(location), report);
    EXPECT_TRUE(sink->messages().empty());

    writeFile(folder / "blocked", "");
    location = folder / "blocked/state.json";
    reporter.publish(report);
    reporter.publish(report);
    EXPECT_EQ(sink->messages().size(), 1u); // every tick fails the same way; logged once
}

} // namespace
} // namespace lumivale
