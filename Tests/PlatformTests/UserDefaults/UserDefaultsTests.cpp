#include "Support/TemporaryFolder.h"
#include "Support/TestFiles.h"

#include "Platform/FileSystem/FaultyFileSystem.h"
#include "Platform/UserDefaults/DataValue.h"
#include "Platform/UserDefaults/DefaultsFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>

namespace lumivale::defaults {
namespace {

using testing::readFile;
using testing::TemporaryFolder;

unsigned mode(const std::filesystem::path& path) {
    struct stat status {};
    ::stat(path.c_str(), &status);
    return status.st_mode & 0777;
}

TEST(DataValue, KeepsTextReadableAndOtherBytesExact) {
    const std::string json = R"({"batteryFloorPercent":20})";
    EXPECT_EQ(dataValue(json), (json::Value{{"$data", json}}));
    EXPECT_EQ(asData(dataValue(json)), json);

    for (const std::string& bytes : {std::string("\xff\x00\x01", 3), std::string("\xc3"), std::string("ab\xfe")}) {
        const auto value = dataValue(bytes);
        EXPECT_TRUE(value.contains("$base64"));
        EXPECT_EQ(asData(value), bytes);
    }
    EXPECT_EQ(asData(json::Value("plain text")), std::nullopt);
    EXPECT_EQ(asData(json::Value{{"$data", "x"}, {"other", 1}}), std::nullopt);
    EXPECT_EQ(asData(json::Value{{"$base64", "not base64!"}}), std::nullopt);
}

TEST(DataValue, Base64MatchesTheStandardAlphabet) {
    const struct {
        std::string bytes, text;
    } cases[] = {{"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
                 {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {std::string("\xfb\xff", 2), "+/8="}};
    for (const auto& c : cases) {
        EXPECT_EQ(base64Encoded(c.bytes), c.text);
        EXPECT_EQ(base64Decoded(c.text), c.bytes);
    }
    for (const char* bad : {"Zg=", "Z===", "Zg==Zg==", "Zm9v!A==", "=Zg="})
        EXPECT_EQ(base64Decoded(bad), std::nullopt) << bad;
}

TEST(DefaultsFolder, EveryDomainIsAFileInTheFolder) {
    const DefaultsFolder folder(std::filesystem::path("/cfg/org.example.App"));
    const auto suite = std::dynamic_pointer_cast<FileUserDefaults>(folder.suite("org.example.App"));
    ASSERT_TRUE(suite);
    EXPECT_EQ(suite->file(), std::filesystem::path("/cfg/org.example.App/org.example.App.json"));
    for (const char* refused : {"", ".", "..", "../other", "a/b"}) EXPECT_EQ(folder.suite(refused), nullptr) << refused;
    EXPECT_EQ(DefaultsFolder(std::nullopt).suite("org.example.App"), nullptr);
}

TEST(FileUserDefaults, WritesAPrivateDocumentThatOtherInstancesRead) {
    TemporaryFolder home;
    const auto folder = home.path() / ".config" / "org.example.App";
    const DefaultsFolder defaultsFolder(folder);
    const auto writer = defaultsFolder.suite("org.example.App");
    const auto reader = defaultsFolder.suite("org.example.App");

    EXPECT_EQ(reader->object("menuBarShowsTime"), std::nullopt);
    writer->set("menuBarShowsTime", true);
    writer->set("settings.v1", dataValue(R"({"notifyOnEnd":false})"));
    EXPECT_EQ(reader->object("menuBarShowsTime"), json::Value(true));
    EXPECT_EQ(asData(*reader->object("settings.v1")), R"({"notifyOnEnd":false})");
    EXPECT_EQ(mode(folder), 0700u);
    EXPECT_EQ(mode(folder / "org.example.App.json"), 0600u);
    EXPECT_EQ(readFile(folder / "org.example.App.json"), "{\n  \"menuBarShowsTime\": true,\n  \"settings.v1\": {\n    "
                                                         "\"$data\": \"{\\\"notifyOnEnd\\\":false}\"\n  }\n}\n");

    writer->remove("menuBarShowsTime");
    EXPECT_EQ(reader->dictionary().size(), 1u);
}

// The open popover reads two of its keys every second: nothing is opened while nobody writes, and
// whatever another process writes (by replacing the file or in place) is read at the next access.
TEST(FileUserDefaults, ReadsTheDocumentAgainOnlyWhenTheFileChanged) {
    TemporaryFolder folder;
    const auto file = folder.path() / "d.json";
    FaultyFileSystem files;
    int reads = 0;
    files.afterRead = [&](std::string&) { ++reads; };
    FileUserDefaults other(file);
    FileUserDefaults defaults(file, {}, files);

    EXPECT_EQ(defaults.object("quickTimer"), std::nullopt); // no file: nothing to open
    other.set("quickTimer", 30);
    for (int refresh = 0; refresh < 60; ++refresh) {
        EXPECT_EQ(defaults.object("quickTimer"), json::Value(30));
        EXPECT_EQ(defaults.object("helperStatePreview"), std::nullopt);
    }
    EXPECT_EQ(reads, 1);

    other.set("quickTimer", 60);
    EXPECT_EQ(defaults.object("quickTimer"), json::Value(60));
    std::ofstream(file, std::ios::trunc) << R"({"quickTimer": 120})"; // the same file, rewritten
    EXPECT_EQ(defaults.object("quickTimer"), json::Value(120));
    defaults.set("quickTimer", 240);
    EXPECT_EQ(defaults.object("quickTimer"), json::Value(240));
    std::filesystem::remove(file);
    EXPECT_EQ(defaults.object("quickTimer"), std::nullopt);
}

TEST(FileUserDefaults, MovesAnUnreadableDocumentAsideBeforeWriting) {
    TemporaryFolder folder;
    const auto file = folder.path() / "d.json";
    std::ofstream(file) << "{ not json";
    FileUserDefaults defaults(file);
    EXPECT_EQ(defaults.object("k"), std::nullopt);
    EXPECT_EQ(defaults.dictionary(), json::Value::object());

    defaults.set("k", 1);
    EXPECT_EQ(defaults.object("k"), json::Value(1));
    EXPECT_EQ(readFile(folder.path() / "d.json.corrupt"), "{ not json");
}

// What sits at the path instead of a document: each reads as no document, at once and without
// reading it, and the next write keeps it aside and writes a fresh document.
TEST(FileUserDefaults, AnythingButASmallRegularFileReadsAsNoneAndIsKeptAside) {
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> make;
        std::function<bool(const std::filesystem::path&)> keptAside;
    };
    const auto isFifo = [](const std::filesystem::path& path) { return std::filesystem::is_fifo(path); };
    const auto isLink = [](const std::filesystem::path& path) { return std::filesystem::is_symlink(path); };
    const auto hasSize = [](std::uintmax_t size) {
        return [size](const std::filesystem::path& path) { return std::filesystem::file_size(path) == size; };
    };
    const std::string padded = std::string(2 * 1024 * 1024, ' ') + R"({"k": "big"})";
    const Case cases[] = {
        {"a FIFO", [](const auto& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, isFifo},
        {"a link to an endless device", [](const auto& path) { std::filesystem::create_symlink("/dev/zero", path); },
         isLink},
        {"a sparse file of 1 GiB",
         [](const auto& path) {
             std::ofstream(path).close();
             std::filesystem::resize_file(path, std::uintmax_t{1} << 30);
         },
         hasSize(std::uintmax_t{1} << 30)},
        {"a valid document padded beyond the size limit", [&](const auto& path) { std::ofstream(path) << padded; },
         hasSize(padded.size())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        const auto file = folder.path() / "d.json";
        c.make(file);
        FileUserDefaults defaults(file);
        json::Value read;
        EXPECT_TRUE(testing::returnsWithoutWaitingOn(file, [&] { read = defaults.dictionary(); }));
        EXPECT_EQ(read, json::Value::object());

        EXPECT_TRUE(testing::returnsWithoutWaitingOn(file, [&] { defaults.set("k", 1); }));
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(file)));
        EXPECT_EQ(defaults.dictionary(), (json::Value{{"k", 1}}));
        EXPECT_TRUE(c.keptAside(folder.path() / "d.json.corrupt"));
    }
}

TEST(FileUserDefaults, ASecondUnreadableDocumentDoesNotReplaceTheFirstKeptCopy) {
    TemporaryFolder folder;
    const auto file = folder.path() / "d.json";
    FileUserDefaults defaults(file);
    std::ofstream(file) << "{ first";
    defaults.set("k", 1);
    std::ofstream(file) << "{ second";
    defaults.set("k", 2);
    EXPECT_EQ(readFile(folder.path() / "d.json.corrupt"), "{ first");
    EXPECT_EQ(readFile(folder.path() / "d.json.corrupt.2"), "{ second");
    EXPECT_EQ(defaults.object("k"), json::Value(2));
}

TEST(FileUserDefaults, WritesOnlyIntoAFolderOfTheUsersOwn) {
    TemporaryFolder home;
    std::filesystem::create_directory(home.path() / "elsewhere");
    std::filesystem::create_directory_symlink(home.path() / "elsewhere", home.path() / "org.example.App");
    const auto suite = DefaultsFolder(home.path() / "org.example.App").suite("org.example.App");
    EXPECT_THROW(suite->set("k", 1), UserDefaultsError);
    EXPECT_TRUE(std::filesystem::is_empty(home.path() / "elsewhere"));
}

TEST(FileUserDefaults, ReportsAFailedWriteWithThePath) {
    TemporaryFolder folder;
    FileUserDefaults defaults(
        folder.path() / "d.json", [](const std::filesystem::path& file, std::string_view, unsigned) {
            throw std::runtime_error("cannot replace " + file.string() + ": No space left on device");
        });
    try {
        defaults.set("k", 1);
        FAIL() << "the write failure was not reported";
    } catch (const UserDefaultsError& error) {
        EXPECT_NE(std::string(error.what()).find("d.json: No space left on device"), std::string::npos);
    }
    EXPECT_EQ(defaults.object("k"), std::nullopt);
}

} // namespace
} // namespace lumivale::defaults
