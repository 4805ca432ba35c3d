/*
 * Checks, on real files in temporary folders, what atomic replacement, private folder creation and
 * the keeping aside of bad files promise their callers. The write tests follow one path: the
 * content goes to a hidden temporary name beside the destination, then a rename puts it in place,
 * so a failure before that leaves the old file. FaultyFileSystem, passed as a write's last
 * argument, makes a chosen step of that path fail, and its fixed token makes the temporary name
 * predictable. The tests share no state, so they can run in any order.
 */
#include "Platform/FileSystem/AtomicFile.h"
#include "Platform/FileSystem/FaultyFileSystem.h"
#include "Platform/FileSystem/KeepAside.h"
#include "Support/TemporaryFolder.h"
#include "Support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <sys/xattr.h>
#include <unistd.h>

namespace lumivale {
namespace {

using namespace lumivale::testing;

TEST(AtomicFile, WritesExactBytesAndPermissions) {
    TemporaryFolder folder;
    // This umask would cut a mode of 0644 given at creation down to 0600, so finding 0644 on disk
    // shows that the umask does not decide the result.
    ScopedUmask umask(077);
    const auto destination = folder / "state.json";
    AtomicFile::write("first", destination, 0644);
    EXPECT_EQ(readFile(destination), "first");
    EXPECT_EQ(permissionsOf(destination), 0644);

    // 3145745 bytes: the odd 17 at the end keep the size off any block boundary, so a write that
    // loses a partial last block shows here.
    const std::string large(3 * 1024 * 1024 + 17, 'x');
    AtomicFile::write(large, destination, 0600);
    EXPECT_EQ(readFile(destination), large);
    EXPECT_EQ(permissionsOf(destination), 0600);
    // Empty content is still a replacement: the large file becomes one of zero bytes and takes the
    // new mode.
    AtomicFile::write("", destination, 0640);
    EXPECT_EQ(readFile(destination), "");
    EXPECT_EQ(folderEntries(folder.path()), std::set<std::string>{"state.json"});
}

// Folders for the user's own files are private whatever the umask, and a component that is a file
// is named in the error.
TEST(PrivateFolders, AreCreatedWithOwnerOnlyAccessAndAFailureNamesTheFolder) {
    TemporaryFolder folder;
    // With no umask bits set, folders made with the usual 0777 would be open to everyone, so the
    // 0700 below has to be asked for by the function itself.
    ScopedUmask umask(0);
    // The result is an optional error, so false means success.
    EXPECT_FALSE(createPrivateFolders(folder / "a" / "b"));
    EXPECT_EQ(permissionsOf(folder / "a"), 0700);
    EXPECT_EQ(permissionsOf(folder / "a" / "b"), 0700);
    EXPECT_FALSE(createPrivateFolders(folder / "a" / "b")); // already there

    writeFile(folder / "file", "");
    // The component in the way is "file", but the error carries the whole path that was asked for,
    // ending in "c".
    const auto error = createPrivateFolders(folder / "file" / "c");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), ENOTDIR);
    EXPECT_EQ(std::string(error->what()),
              "Failed to create " + (folder / "file" / "c").string() + ": " + errnoText(ENOTDIR));
}

// The folder written into must be the user's own: never a symbolic link (nothing here makes one),
// never another user's folder. Root alone can play another user here.
TEST(PrivateFolders, OnlyAFolderOfTheUsersOwnIsUsed) {
    TemporaryFolder folder;
    // Only root may give a folder to another user. Without root, "theirs" stays this user's own
    // folder, and the table's !root then expects it to be accepted.
    const bool root = ::geteuid() == 0;
    std::filesystem::create_directory(folder / "mine");
    std::filesystem::create_directory(folder / "theirs");
    if (root) {
        ASSERT_EQ(::chown((folder / "theirs").c_str(), 4242, 4242), 0);
    }
    std::filesystem::create_directory_symlink(folder / "mine", folder / "link-to-mine");
    // Run as root, this link fails on both counts; the reason expected is still the link, not the
    // owner of its target.
    std::filesystem::create_directory_symlink(folder / "theirs", folder / "link-to-theirs");
    struct Case {
        const char* name;
        bool accepted;
        std::string reason;
    };
    const Case cases[] = {
        {"mine", true, ""},
        {"link-to-mine", false, "it is a symbolic link, not a folder of this user's own"},
        {"link-to-theirs", false, "it is a symbolic link, not a folder of this user's own"},
        {"theirs", !root, "it belongs to user 4242, not to this user"},
    };
    for (const auto& c : cases) {
        const auto error = createPrivateFolders(folder / c.name);
        EXPECT_EQ(!error, c.accepted) << c.name;
        if (error) {
            EXPECT_EQ(std::string(error->what()), "Failed to use " + (folder / c.name).string() + ": " + c.reason);
        }
    }
}

TEST(KeepAside, NeverReplacesAKeptCopyButTheLastOnceAllAreTaken) {
    TemporaryFolder folder;
    const auto file = folder / "history.json";
    EXPECT_EQ(keepAside(file).value(), std::nullopt); // nothing to keep
    // One round more than there are places: rounds 1 to keptCopies take a new place each, and the
    // extra round lands in the last place again, which is what std::min works out.
    for (int n = 1; n <= keptCopies + 1; ++n) {
        // Keeping a file aside moves it away, so each round has to write it anew.
        writeFile(file, "bad " + std::to_string(n));
        const auto kept = keepAside(file);
        ASSERT_TRUE(kept.ok()) << kept.error().what();
        EXPECT_EQ(kept.value(), keptCopyPath(file, std::min(n, keptCopies)));
    }
    // The first copy carries no number, and the numbering goes on from 2.
    EXPECT_EQ(keptCopyPath(file, 1), folder / "history.json.corrupt");
    EXPECT_EQ(keptCopyPath(file, 2), folder / "history.json.corrupt.2");
    // The earliest copies survive untouched. The one content lost is that of round keptCopies,
    // overwritten by the extra round.
    for (int n = 1; n < keptCopies; ++n) EXPECT_EQ(readFile(keptCopyPath(file, n)), "bad " + std::to_string(n));
    EXPECT_EQ(readFile(keptCopyPath(file, keptCopies)), "bad " + std::to_string(keptCopies + 1));
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(AtomicFile, TemporaryName) {
    // The temporary file lies in the destination's own folder because a rename cannot cross file
    // systems.
    EXPECT_EQ(AtomicFile::temporaryPath("/a/b/settings.json", "0123abcd"), "/a/b/.settings.json.lumivale-tmp-0123abcd");
    LinuxFileSystem fileSystem;
    const auto token = fileSystem.randomToken();
    EXPECT_EQ(token.size(), 8u);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
}

TEST(AtomicFile, FailuresLeaveTheDestinationAndNoTemporaryFile) {
    struct Case {
        const char* what;
        // Sets a single fault on a file system made afresh for the case, so no fault carries over
        // to the next.
        std::function<void(FaultyFileSystem&)> inject;
        // The step the error names: "write" stands for everything done to the temporary file,
        // "replace" for the rename.
        std::string verb;
    };
    const std::vector<Case> cases{
        {"write fails", [](FaultyFileSystem& fs) { fs.failWrite = ioError(); }, "write"},
        {"write makes no progress", [](FaultyFileSystem& fs) { fs.shortWrites = true; }, "write"},
        {"fchmod fails", [](FaultyFileSystem& fs) { fs.failSetPermissions = ioError(); }, "write"},
        {"fsync fails", [](FaultyFileSystem& fs) { fs.failSync = ioError(); }, "write"},
        {"close fails", [](FaultyFileSystem& fs) { fs.failClose = ioError(); }, "write"},
        {"rename fails", [](FaultyFileSystem& fs) { fs.failRenameTo = [](const auto&) { return true; }; }, "replace"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TemporaryFolder folder;
        const auto destination = folder / "settings.json";
        writeFile(destination, "old");
        FaultyFileSystem fileSystem;
        fileSystem.token = "feedbeef";
        c.inject(fileSystem);
        try {
            AtomicFile::write("new content", destination, 0644, std::nullopt, fileSystem);
            ADD_FAILURE() << "no error";
        } catch (const FileError& error) {
            // Until the rename the error points at the temporary file, the one being worked on; a
            // failed rename points at the destination.
            const auto named = c.verb == "replace" ? destination : folder / ".settings.json.lumivale-tmp-feedbeef";
            EXPECT_EQ(error.verb(), c.verb);
            EXPECT_EQ(error.path(), named);
            EXPECT_EQ(std::string(error.what()), "Failed to " + c.verb + " " + named.string() + ": " + error.reason());
        }
        EXPECT_EQ(readFile(destination), "old");
        // The temporary file must be gone too, whichever step failed.
        EXPECT_EQ(folderEntries(folder.path()), std::set<std::string>{"settings.json"});
    }
}

TEST(AtomicFile, ExistingTemporaryNameIsNeitherUsedNorRemoved) {
    TemporaryFolder folder;
    const auto destination = folder / "settings.json";
    const auto squatter = folder / ".settings.json.lumivale-tmp-00000000";
    writeFile(squatter, "someone else's");
    FaultyFileSystem fileSystem;
    fileSystem.token = "00000000";
    try {
        AtomicFile::write("x", destination, 0644, std::nullopt, fileSystem);
        ADD_FAILURE() << "no error";
    } catch (const FileError& error) {
        // Creation must be exclusive: a name already taken gives EEXIST instead of opening the
        // file that has it.
        EXPECT_EQ(error, FileError::fromErrno(EEXIST, squatter, "create"));
    }
    // Cleaning up after a failure may remove only a file that this write created; otherwise a
    // clash of names would delete somebody else's.
    EXPECT_EQ(readFile(squatter), "someone else's");
    EXPECT_FALSE(std::filesystem::exists(destination));
}

TEST(AtomicFile, FolderSyncFailureIsReportedAfterTheReplace) {
    TemporaryFolder folder;
    const auto destination = folder / "settings.json";
    FaultyFileSystem fileSystem;
    fileSystem.failSyncDirectory = ioError();
    // The folder is synced after the rename, so this error does not mean that the old content is
    // still there. A caller must not read every FileError as "nothing changed".
    EXPECT_THROW(AtomicFile::write("new", destination, 0644, std::nullopt, fileSystem), FileError);
    EXPECT_EQ(readFile(destination), "new");
    EXPECT_EQ(folderEntries(folder.path()), std::set<std::string>{"settings.json"});
}

TEST(AtomicFile, ATransientFileIsReplacedWithoutWaitingForTheDisk) {
    TemporaryFolder folder;
    const auto destination = folder / "state.json";
    writeFile(destination, "old");
    FaultyFileSystem fileSystem; // any sync of the file or of its folder fails
    fileSystem.failSync = ioError();
    fileSystem.failSyncDirectory = ioError();
    // With durable off neither sync may be called: both are set to fail here, and a failure would
    // throw out of the test.
    AtomicFile::write("new", destination, {.permissions = 0600, .durable = false}, fileSystem);
    EXPECT_EQ(readFile(destination), "new");
    EXPECT_EQ(std::filesystem::status(destination).permissions(), std::filesystem::perms(0600));
    // The string passed after the options equals what the write above left in the file, and the
    // replacement is reported as done.
    EXPECT_TRUE(AtomicFile::replace("newer", destination, {.permissions = 0600, .durable = false}, std::string("new"),
                                    fileSystem));
    EXPECT_EQ(readFile(destination), "newer");
    EXPECT_EQ(folderEntries(folder.path()), std::set<std::string>{"state.json"});
}

TEST(AtomicFile, ReplacesASymbolicLinkItselfNotItsTarget) {
    TemporaryFolder folder;
    writeFile(folder / "target", "target");
    std::filesystem::create_symlink("target", folder / "link");
    // A rename acts on the name itself, so a regular file takes the link's place and the target
    // keeps its bytes.
    AtomicFile::write("new", folder / "link", 0644);
    EXPECT_FALSE(std::filesystem::is_symlink(folder / "link"));
    EXPECT_EQ(readFile(folder / "target"), "target");
}

TEST(AtomicFile, CopiesExtendedAttributes) {
    TemporaryFolder folder;
    const auto source = folder / "source";
    const auto destination = folder / "destination";
    writeFile(source, "s");
    writeFile(destination, "d");
    const std::string empty;
    // The length is given because the text holds a NUL: 6 bytes, the NUL and 5 more make 12.
    // Without it the string would end at "binary".
    const std::string value = std::string("binary\0value", 12);
    if (::setxattr(source.c_str(), "user.one", value.data(), value.size(), 0) != 0)
        GTEST_SKIP() << "no user extended attributes here";
    // An attribute with an empty value exists all the same, and must not be dropped as if it were
    // missing.
    ASSERT_EQ(::setxattr(source.c_str(), "user.empty", empty.data(), 0, 0), 0);
    AtomicFile::copyExtendedAttributes(source, destination);
    LinuxFileSystem fileSystem;
    auto copied = fileSystem.extendedAttributes(destination);
    // The order in which a file system lists attributes is not fixed, so they are sorted before
    // the comparison.
    std::sort(copied.begin(), copied.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    EXPECT_EQ(copied, (std::vector<ExtendedAttribute>{{"user.empty", ""}, {"user.one", value}}));
    // A missing source is ignored.
    AtomicFile::copyExtendedAttributes(folder / "missing", destination);
    // A write can also take its attributes from another file: the new file gets both of the
    // source's.
    AtomicFile::write("with attributes", folder / "third", 0644, source);
    EXPECT_EQ(fileSystem.extendedAttributes(folder / "third").size(), 2u);
}

} // namespace
} // namespace lumivale
