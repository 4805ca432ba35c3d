/*
 * Checks how CLILink manages the lumivale link in the user's .local/bin and how it finds out
 * whether that folder is on the shell's search path. The fixture tests work on a temporary home:
 * they change what lies at the link path, then compare the state or the result of an install. The
 * search path tests first cover the pure text functions, then start real shells through a
 * ChildRunner on an event loop. For those, a wrapper script named bash redirects HOME, so that
 * start-up files written by the test are read.
 */
#include "LumivaleAppKit/HelperInstallation/CLILink.h"

#include "Platform/Timers/PollEventLoop.h"
#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <future>

namespace lumivale {
namespace {
namespace fs = std::filesystem;

// Gives each test a fresh tree with an executable stub at app/bin/lumivale and an empty home, so
// the starting state is "not linked".
class CLILinkTest : public ::testing::Test {
protected:
    CLILinkTest() {
        fs::create_directories(folder / "app/bin");
        makeExecutable(folder / "app/bin/lumivale");
        fs::create_directories(folder / "home");
    }

    static void makeExecutable(const fs::path& path) {
        std::ofstream(path) << "#!/bin/sh\n";
        fs::permissions(path, fs::perms::owner_all);
    }

    // Builds a new CLILink on each call, so a test sees what is on disk and not something an
    // earlier object remembered.
    CLILink link() const { return CLILink{folder / "home", (folder / "app/bin/lumivale").string()}; }

    testing::TemporaryFolder folder;
};

TEST_F(CLILinkTest, StateOfEveryKindOfThingAtTheLinkPath) {
    EXPECT_EQ((CLILink{folder / "home", std::nullopt}.state()), CLILink::State{CLILink::Unavailable{}});
    EXPECT_EQ(link().state(), CLILink::State{CLILink::NotLinked{}});

    fs::create_directories(link().binDir());
    // Resolved from home/.local/bin, the three ".." climb to .local, home and the temporary
    // folder, and app/bin/lumivale follows from there. Comparing the link's text with the tool's
    // path would miss this.
    fs::create_symlink("../../../app/bin/lumivale", link().linkPath()); // relative, still leads there
    EXPECT_EQ(link().state(), CLILink::State{CLILink::Linked{}});

    fs::remove(link().linkPath());
    fs::create_symlink("/opt/old/bin/lumivale", link().linkPath());
    // The state carries the link's text as written; the test does not create that target.
    EXPECT_EQ(link().state(), CLILink::State{CLILink::LinkedElsewhere{"/opt/old/bin/lumivale"}});

    // The link has to go first: opening it for writing would follow it to its target instead of
    // creating a regular file.
    fs::remove(link().linkPath());
    std::ofstream(link().linkPath()) << "mine";
    EXPECT_EQ(link().state(), CLILink::State{CLILink::Blocked{}});
}

TEST_F(CLILinkTest, InstallCreatesTheFolderReplacesForeignLinksAndNeverDeletesAFile) {
    link().install();
    EXPECT_EQ(link().state(), CLILink::State{CLILink::Linked{}});
    // The link is written with the absolute, resolved path of the tool, so it does not depend on
    // the folder it lies in.
    EXPECT_EQ(fs::read_symlink(link().linkPath()), fs::canonical(folder / "app/bin/lumivale"));
    link().install(); // harmless again

    fs::create_symlink("/Applications/Ralo.app/Contents/Resources/bin/ralo", link().binDir() / "ralo");
    fs::remove(link().linkPath());
    fs::create_symlink("/opt/old/bin/lumivale", link().linkPath());
    link().install();
    EXPECT_EQ(link().state(), CLILink::State{CLILink::Linked{}});
    // symlink_status looks at the link itself. A plain exists would follow it and also be false
    // for a dangling link that is still there.
    EXPECT_FALSE(fs::exists(fs::symlink_status(link().binDir() / "ralo"))); // the predecessor's stale link

    // Without this removal, "mine" would be written through the link into the stub at
    // app/bin/lumivale, and nothing would block the install.
    fs::remove(link().linkPath());
    std::ofstream(link().linkPath()) << "mine";
    try {
        link().install();
        FAIL() << "a file in the way must not be replaced";
    } catch (const CLILinkError& error) {
        EXPECT_EQ(error, CLILinkError::occupied(link().linkPath().string()));
    }
    // The error alone is not enough: the file's content must also have survived the attempt.
    std::ifstream kept(link().linkPath());
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "mine");

    EXPECT_THROW((CLILink{folder / "home", std::nullopt}.install()), CLILinkError);
}

TEST_F(CLILinkTest, InstallReportsAFolderItCannotCreate) {
    // A regular file named .local makes it impossible to create .local/bin below it.
    std::ofstream(folder / "home/.local") << "a file where the folder should be";
    try {
        link().install();
        FAIL();
    } catch (const CLILinkError& error) {
        EXPECT_EQ(error.kind(), CLILinkError::Kind::io);
        // The text comes from the failure itself, so the test asks only that there is some.
        EXPECT_FALSE(error.detail().empty());
    }
}

TEST_F(CLILinkTest, BundledToolIsFoundInTheDataFolderFirstThenBesideTheExecutable) {
    fs::create_directories(folder / "prefix/bin");
    fs::create_directories(folder / "prefix/share/lumivale/bin");
    // This file is not created: the lookup works from the path of the executable alone. Both
    // candidate folders exist already, so the first expectation shows that a folder without the
    // tool is not a find.
    const auto app = folder / "prefix/bin/lumivale-app";
    EXPECT_EQ(CLILink::bundledCLIPath(app), std::nullopt);
    makeExecutable(folder / "prefix/bin/lumivale");
    EXPECT_EQ(CLILink::bundledCLIPath(app), (folder / "prefix/bin/lumivale").string());
    // Now both candidates exist, and the one under share wins over the one beside the executable.
    makeExecutable(folder / "prefix/share/lumivale/bin/lumivale");
    EXPECT_EQ(CLILink::bundledCLIPath(app), (folder / "prefix/share/lumivale/bin/lumivale").string());
}

TEST(CLILinkSearchPath, OnPathComparesStandardizedFoldersAndDoesNotExpandTilde) {
    const CLILink link{"/home/ana", std::nullopt};
    // A trailing slash and a "." segment do not matter, but the whole folder must match: "bin2"
    // merely begins with the right text. Empty entries, as in "::/usr/bin:", match nothing.
    const struct {
        std::string path;
        bool onPath;
    } cases[] = {
        {"/usr/bin:/home/ana/.local/bin", true},
        {"/home/ana/.local/bin/:/usr/bin", true},
        {"/home/ana/./.local/bin", true},
        {"~/.local/bin:/usr/bin", false},
        {"::/usr/bin:", false},
        {"/home/ana/.local/bin2", false},
    };
    for (const auto& c : cases) EXPECT_EQ(link.isOnPath(c.path), c.onPath) << c.path;
}

TEST(CLILinkSearchPath, HintByShellNameAndParsingTheLoginShellsOutput) {
    EXPECT_EQ(CLILink::userShell("/usr/local/bin/fish"), "/usr/local/bin/fish");
    // An empty shell name is treated like a missing one.
    EXPECT_EQ(CLILink::userShell(""), "/bin/bash");
    EXPECT_EQ(CLILink::userShell(std::nullopt), "/bin/bash");
    EXPECT_EQ(CLILink::pathHint("/usr/local/bin/fish"), "fish_add_path ~/.local/bin");
    EXPECT_EQ(CLILink::pathHint("/bin/bash"), "echo 'export PATH=\"$HOME/.local/bin:$PATH\"' >> ~/.bashrc");
    EXPECT_EQ(CLILink::pathHint("/bin/zsh"), "echo 'export PATH=\"$HOME/.local/bin:$PATH\"' >> ~/.zshrc");
    EXPECT_EQ(CLILink::pathHint("/bin/sh"), CLILink::pathHint("/bin/zsh"));

    EXPECT_EQ(CLILink::parseShellPath("Welcome!\n\n__LUMIVALE_PATH__=/a:/b\n"), "/a:/b");
    // The last marker wins, so what start-up files print before the real answer cannot replace it.
    EXPECT_EQ(CLILink::parseShellPath("__LUMIVALE_PATH__=/first\nchatter\n__LUMIVALE_PATH__=/last\n"), "/last");
    // An empty search path is still an answer, unlike the missing marker below, which gives
    // nullopt.
    EXPECT_EQ(CLILink::parseShellPath("\n__LUMIVALE_PATH__=\n"), "");
    EXPECT_EQ(CLILink::parseShellPath("no marker here"), std::nullopt);
}

// Turns the callback into a return value by running the loop until the callback has come. The wait
// has no limit of its own and relies on the time-out passed to loginShellPath.
std::optional<std::string> reportedPath(const std::string& shell, double timeout = CLILink::shellTimeout) {
    timers::PollEventLoop loop;
    ChildRunner runner(loop);
    // The outer optional says whether the callback ran, the inner one whether it brought a path.
    // With a single optional, "no answer" would look like "not yet" and the loop would not end.
    std::optional<std::optional<std::string>> reported;
    CLILink::loginShellPath(
        runner, shell, [&](std::optional<std::string> path) { reported = std::move(path); }, timeout);
    loop.runUntil([&] { return reported.has_value(); });
    return *reported;
}

TEST(CLILinkSearchPath, LoginShellReportsItsSearchPath) {
    const auto path = reportedPath("/bin/sh");
    ASSERT_TRUE(path);
    // The value depends on the machine, so only its presence is checked.
    EXPECT_FALSE(path->empty());
}

// The check must see what a new terminal window sees: the start-up file the hint writes to, and not
// the login files, which only the next login reads.
TEST(CLILinkSearchPath, TheShellIsAskedAsANewTerminalWindowAsksIt) {
    testing::TemporaryFolder folder;
    fs::create_directories(folder / "home");
    std::ofstream(folder / "home/.profile") << "PATH=\"/from-login:$PATH\"\n";
    // A login bash reads .bash_profile in preference to .profile; sourcing .profile here makes
    // sure that such a start would show up as /from-login.
    std::ofstream(folder / "home/.bash_profile") << ". ~/.profile\n";
    std::ofstream(folder / "home/.bashrc") << "PATH=\"/from-bashrc:$PATH\"\n";
    const auto bash = folder / "bash";
    // The wrapper changes HOME and then becomes the real bash through exec, passing its arguments
    // on. No extra process stays between the runner and the shell.
    std::ofstream(bash) << "#!/bin/sh\nHOME='" << (folder / "home").string() << "' exec /bin/bash \"$@\"\n";
    fs::permissions(bash, fs::perms::owner_all);

    const auto path = reportedPath(bash.string());
    ASSERT_TRUE(path);
    EXPECT_NE(path->find("/from-bashrc:"), std::string::npos) << *path;
    EXPECT_EQ(path->find("/from-login:"), std::string::npos) << *path;
}

// A start-up file that hangs: the time-out's SIGTERM ends the command it hangs in, but not the
// interactive shell, which ignores SIGTERM and goes on to report the search path of a start-up it
// never finished. The time-out came, so there is no answer.
TEST(CLILinkSearchPath, AShellWhoseStartUpHangsUntilTheTimeOutGivesNoAnswer) {
    testing::TemporaryFolder folder;
    fs::create_directories(folder / "home");
    // Once the sleep is killed, bash carries on with the next line and could report
    // /after-the-hang. Even that well-formed report must be dropped.
    std::ofstream(folder / "home/.bashrc") << "sleep 300\nPATH=\"/after-the-hang:$PATH\"\n";
    const auto bash = folder / "bash";
    std::ofstream(bash) << "#!/bin/sh\nHOME='" << (folder / "home").string() << "' exec /bin/bash \"$@\"\n";
    fs::permissions(bash, fs::perms::owner_all);

    // One second instead of the default time-out keeps the test short, and is far below the 300
    // seconds of the sleep.
    EXPECT_EQ(reportedPath(bash.string(), 1.0), std::nullopt);
}

// Started from a terminal, the application is in the terminal's session. An interactive shell in a
// process group of its own there takes itself for a background job and stops (SIGTTIN) until the
// time-out kills it, and the search path stays unknown.
TEST(CLILinkSearchPath, TheShellIsAskedOutsideTheTerminalTheApplicationWasStartedFrom) {
    testing::TemporaryFolder folder;
    fs::create_directories(folder / "home");
    std::ofstream(folder / "home/.bashrc") << "PATH=\"/from-bashrc:$PATH\"\n";
    const auto bash = folder / "bash";
    std::ofstream(bash) << "#!/bin/sh\nHOME='" << (folder / "home").string() << "' exec /bin/bash \"$@\"\n";
    fs::permissions(bash, fs::perms::owner_all);

    // Carries the verdict out of the forked child, since a failed expectation recorded there would
    // not reach this process.
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    int terminal = -1;
    // The application's side runs in a child whose controlling terminal is the pseudo-terminal.
    const pid_t application = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(application, 0);
    if (application == 0) {
        ::close(report[0]);
        // The loop and the runner are created inside this call, after the fork, so the child
        // shares neither with the parent.
        const auto path = reportedPath(bash.string());
        // 'n' covers both no answer at all and a path without the .bashrc entry.
        const char answer = path && path->find("/from-bashrc:") != std::string::npos ? 'y' : 'n';
        (void)!::write(report[1], &answer, 1);
        ::_exit(0);
    }
    ::close(report[1]);
    char answer = 0;
    // Blocks until the child has answered. The parent's write end is closed by now, so a child
    // that dies early gives end of file, and a count of 0, instead of a hang.
    EXPECT_EQ(::read(report[0], &answer, 1), 1);
    EXPECT_EQ(answer, 'y');
    ::close(report[0]);
    int status = 0;
    // Reaps the child before the terminal is closed; closing the master side earlier could hang up
    // the session while it is still in use.
    EXPECT_EQ(::waitpid(application, &status, 0), application);
    ::close(terminal);
}

} // namespace
} // namespace lumivale
