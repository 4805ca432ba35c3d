/*
 * Tests replacing a file only if it still holds the content that the new version was made from,
 * and clearing away temporary files left by writers that died. Each replacement case runs on the
 * real file system and on one that grants no read leases, and both must give the same result. The
 * folder listing is compared as well as the file, so a temporary file left behind fails the test.
 */
#include "Platform/FileSystem/AtomicFile.h"
#include "Platform/FileSystem/FaultyFileSystem.h"
#include "Support/TemporaryFolder.h"
#include "Support/TestFiles.h"

#include <gtest/gtest.h>

namespace lumivale {
namespace {

using namespace lumivale::testing;

TEST(AtomicFileReplace, ReplacesOnlyWhatTheNewContentWasMadeFrom) {
    TemporaryFolder folder;
    const auto file = folder / "settings.json";
    const AtomicFile::Properties properties{.permissions = 0600};
    struct Case {
        const char* what;
        std::optional<std::string> before; // absent: no file
        std::optional<std::string> expected;
        bool replaced;
    };
    const std::vector<Case> cases{
        {"the expected bytes", "old", "old", true},
        {"other bytes", "changed", "old", false},
        {"no file, as expected", std::nullopt, std::nullopt, true},
        {"a file where none was expected", "created", std::nullopt, false},
        {"no file where one was expected", std::nullopt, "old", false},
    };
    // Also where the file system gives no read lease: the swap's own check then stands alone.
    FaultyFileSystem withoutLeases;
    withoutLeases.leaseAnswer = ReadLease::unavailable;
    for (const auto& c : cases)
        for (FileSystem* fileSystem : {&linuxFileSystem(), static_cast<FileSystem*>(&withoutLeases)}) {
            SCOPED_TRACE(c.what);
            SCOPED_TRACE(fileSystem == &withoutLeases ? "without leases" : "with leases");
            // The rounds share one folder, so the file left by the previous round has to go before
            // this one sets its own start.
            std::filesystem::remove(file);
            if (c.before) writeFile(file, *c.before);
            EXPECT_EQ(AtomicFile::replace("new", file, properties, c.expected, *fileSystem), c.replaced);
            if (c.replaced) {
                EXPECT_EQ(readFile(file), "new");
                EXPECT_EQ(permissionsOf(file), 0600);
            } else if (c.before) {
                EXPECT_EQ(readFile(file), *c.before);
            } else {
                EXPECT_FALSE(std::filesystem::exists(file));
            }
            // With no file before and no replacement, the folder must end up empty; otherwise it
            // holds the destination alone. A refused swap therefore has to remove its own
            // temporary file.
            const std::set<std::string> left =
                c.before || c.replaced ? std::set<std::string>{"settings.json"} : std::set<std::string>{};
            EXPECT_EQ(folderEntries(folder.path()), left);
        }
}

TEST(AtomicFileReplace, RemovesOnlyAbandonedTemporaryFilesOfItsDestination) {
    TemporaryFolder folder;
    const auto file = folder / "settings.json";
    LinuxFileSystem fileSystem;
    // One being written right now (its creator holds it), one left by a killed writer, and names
    // that are not this destination's temporary files.
    auto live = fileSystem.createExclusive(AtomicFile::temporaryPath(file, "0123abcd"), 0600);
    ASSERT_TRUE(live.ok());
    writeFile(AtomicFile::temporaryPath(file, "deadbeef"), "left behind");
    // Each name misses the pattern in one way: upper-case digits, too few digits, another
    // destination, no leading dot.
    for (const char* name : {".settings.json.lumivale-tmp-DEADBEEF", ".settings.json.lumivale-tmp-abc",
                             ".other.json.lumivale-tmp-deadbeef", "settings.json.lumivale-tmp-deadbeef"})
        writeFile(folder / name, "not ours");
    // The name fits the pattern, but a directory is not a temporary file and has to stay.
    std::filesystem::create_directory(folder / ".settings.json.lumivale-tmp-00000000");

    AtomicFile::removeAbandonedTemporaries(file);
    // Of everything above only the `deadbeef` file is gone: its name fits and nobody holds it.
    EXPECT_EQ(folderEntries(folder.path()),
              (std::set<std::string>{".settings.json.lumivale-tmp-0123abcd", ".settings.json.lumivale-tmp-DEADBEEF",
                                     ".settings.json.lumivale-tmp-abc", ".other.json.lumivale-tmp-deadbeef",
                                     "settings.json.lumivale-tmp-deadbeef", ".settings.json.lumivale-tmp-00000000"}));
    // Closing gives up the creator's hold, so the same file now counts as abandoned and the next
    // pass removes it.
    static_cast<void>(fileSystem.close(std::move(live.value())));
    AtomicFile::removeAbandonedTemporaries(file);
    EXPECT_FALSE(std::filesystem::exists(AtomicFile::temporaryPath(file, "0123abcd")));
    // A missing folder is nothing to clean.
    AtomicFile::removeAbandonedTemporaries(folder / "missing/settings.json");
}

} // namespace
} // namespace lumivale
