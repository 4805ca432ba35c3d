#include "Support/TemporaryFolder.h"

#include "Platform/ProcessInspection/OwnExecutable.h"
#include "Platform/ProcessInspection/ProcArgs.h"
#include "Platform/ProcessInspection/ProcFSInspector.h"
#include "Platform/ProcessInspection/ScanningProcFSInspector.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <set>

namespace lumivale::process {
namespace {

using testing::TemporaryFolder;

class ProcFixture : public ::testing::Test {
protected:
    void addProcess(pid_t pid, const std::string& exe, const std::string& comm, const std::string& cmdline,
                    const std::string& stat) {
        const auto folder = root.path() / std::to_string(pid);
        std::filesystem::create_directories(folder);
        if (!exe.empty()) std::filesystem::create_symlink(exe, folder / "exe");
        std::ofstream(folder / "comm") << comm;
        std::ofstream(folder / "cmdline", std::ios::binary) << cmdline;
        if (!stat.empty()) std::ofstream(folder / "stat") << stat;
    }

    TemporaryFolder root;
};

TEST_F(ProcFixture, ReadsTheProcessEntries) {
    addProcess(42, "/opt/lumivale/bin/Lumivale", "Lumivale\n", std::string("/opt/lumivale/bin/Lumivale\0-x\0", 29),
               "42 (Lumivale) S 1 42 42 0 -1");
    addProcess(43, "/usr/bin/odd\xff", "a) Z (b\n", "", "43 (a) Z (b) R 1 43");
    addProcess(44, "", "gone\n", "", "44 (gone) Z 1 44");
    std::filesystem::create_directories(root.path() / "self");
    std::filesystem::create_directories(root.path() / "45"); // an entry whose files cannot be read

    const ProcFSInspector inspector(root.path());
    EXPECT_EQ(inspector.executablePath(42), "/opt/lumivale/bin/Lumivale");
    EXPECT_EQ(inspector.executablePath(43), "/usr/bin/odd\xEF\xBF\xBD");
    EXPECT_EQ(inspector.executablePath(44), std::nullopt);
    EXPECT_EQ(inspector.executablePath(99), std::nullopt);
    EXPECT_EQ(inspector.name(42), "Lumivale");
    EXPECT_EQ(inspector.arguments(42), (std::vector<std::string>{"/opt/lumivale/bin/Lumivale", "-x"}));
    EXPECT_EQ(inspector.arguments(43), std::vector<std::string>{});

    // The state letter follows the last ')', since a name may hold ") Z (".
    EXPECT_EQ(inspector.liveness(42), Liveness::running);
    EXPECT_EQ(inspector.liveness(43), Liveness::running);
    EXPECT_EQ(inspector.liveness(44), Liveness::zombie);
    EXPECT_EQ(inspector.liveness(45), Liveness::unreadable);
    EXPECT_EQ(inspector.liveness(99), Liveness::gone);

    auto pids = inspector.processIDs();
    std::sort(pids.begin(), pids.end());
    EXPECT_EQ(pids, (std::vector<pid_t>{42, 43, 44, 45}));
}

TEST_F(ProcFixture, ReadsTheParentAndTheControlGroups) {
    addProcess(42, "/usr/bin/bash", "bash\n", "", "42 (a) b) (c) S 17 42 42 0 -1");
    addProcess(43, "/usr/bin/bash", "bash\n", "", "43 (x) S");
    addProcess(44, "/usr/bin/bash", "bash\n", "", "44 (x) S -3 1");
    std::ofstream(root.path() / "42" / "cgroup") << "0::/user.slice/app.slice/app-gnome-x-1.scope\n";

    const ProcFSInspector inspector(root.path());
    EXPECT_EQ(inspector.parentID(42), 17);
    EXPECT_EQ(inspector.parentID(43), std::nullopt);
    EXPECT_EQ(inspector.parentID(44), std::nullopt);
    EXPECT_EQ(inspector.parentID(99), std::nullopt);
    EXPECT_EQ(inspector.controlGroups(42), "0::/user.slice/app.slice/app-gnome-x-1.scope\n");
    EXPECT_EQ(inspector.controlGroups(43), std::nullopt);
    // The running system: our parent is who started us.
    EXPECT_EQ(ProcFSInspector().parentID(::getpid()), ::getppid());
}

// One pass answers for every group asked about: a group counts while a process of it has not
// ended, whichever process that is and wherever it is listed.
TEST_F(ProcFixture, FindsWhichProcessGroupsHaveLiveMembers) {
    addProcess(42, "", "sh\n", "", "42 (sh) Z 1 42 42 0 -1"); // a leader that has ended
    addProcess(43, "", "x\n", "", "43 (a) 7 42 (b) S 42 50 42 0 -1");
    addProcess(44, "", "x\n", "", "44 (x) Z 42 60 42 0 -1");
    addProcess(45, "", "x\n", "", "45 (x) S 42 60 42 0 -1"); // beside a zombie of its group
    addProcess(46, "", "x\n", "", "46 (x) S 70");            // cut short: the parent, no group
    addProcess(47, "", "x\n", "", "47 (x) X 1 80 80 0 -1");  // being reaped
    addProcess(48, "", "x\n", "", "48 (x) R 1 90 90 0 -1");
    std::filesystem::create_directories(root.path() / "49/stat"); // unreadable
    addProcess(1000, "", "x\n", "", "1000 (x) D 1 1000 1000 0 -1");
    const ProcFSInspector inspector(root.path());
    EXPECT_EQ(inspector.groupsWithLiveMembers({-1, 0, 42, 49, 50, 60, 70, 80, 90, 1000, 1001}),
              (std::set<pid_t>{50, 60, 90, 1000}));
    EXPECT_EQ(inspector.groupsWithLiveMembers({60}), std::set<pid_t>{60});
    EXPECT_EQ(inspector.groupsWithLiveMembers({}), std::set<pid_t>{});
    EXPECT_EQ(ProcFSInspector(root.path() / "none").groupsWithLiveMembers({50}), std::set<pid_t>{});
    // The running system: this process is in its own group, and no group has an ID beyond pid_max.
    EXPECT_EQ(ProcFSInspector().groupsWithLiveMembers({::getpgrp(), 1 << 30}), std::set<pid_t>{::getpgrp()});
}

TEST_F(ProcFixture, ReadsWhenAProcessStarted) {
    addProcess(42, "/usr/bin/bash", "bash\n", "",
               "42 (a) 1 2 3 (b) S 17 42 42 34816 42 4194304 100 0 0 0 1 2 0 0 20 0 1 0 987654321 8192 100 0\n");
    addProcess(43, "/usr/bin/bash", "bash\n", "", "43 (x) S 17 42 42 34816 42 4194304 100 0 0 0 1 2 0 0 20 0 1 0\n");
    addProcess(44, "/usr/bin/bash", "bash\n", "",
               "44 (x) S 17 42 42 34816 42 4194304 100 0 0 0 1 2 0 0 20 0 1 0 -5 0\n");
    const ProcFSInspector inspector(root.path());
    EXPECT_EQ(inspector.startTime(42), 987654321u);
    EXPECT_EQ(inspector.startTime(43), std::nullopt); // cut short
    EXPECT_EQ(inspector.startTime(44), std::nullopt);
    EXPECT_EQ(inspector.startTime(99), std::nullopt);
    // The running system: a parent starts before its child.
    const auto self = ProcFSInspector().startTime(::getpid());
    ASSERT_TRUE(self);
    EXPECT_LE(ProcFSInspector().startTime(::getppid()).value_or(*self + 1), *self);
}

TEST_F(ProcFixture, EntriesThatCannotBeReadComeBackAbsent) {
    // What another user's process, a hidepid mount or a process that exits mid-read looks like:
    // files missing, a file that is a folder (read fails), a dangling folder.
    std::filesystem::create_directories(root.path() / "50/comm");
    std::filesystem::create_directories(root.path() / "50/cmdline");
    std::filesystem::create_directories(root.path() / "51");
    const ProcFSInspector inspector(root.path());
    for (const pid_t pid : {50, 51, 52, 0, -3}) {
        EXPECT_EQ(inspector.executablePath(pid), std::nullopt) << pid;
        EXPECT_EQ(inspector.name(pid), std::nullopt) << pid;
        EXPECT_EQ(inspector.arguments(pid), std::nullopt) << pid;
    }

    const ProcFSInspector missingRoot(root.path() / "none");
    EXPECT_TRUE(missingRoot.processIDs().empty());
    EXPECT_EQ(missingRoot.name(1), std::nullopt);
}

TEST_F(ProcFixture, ReadsAtMostTheArgumentLimit) {
    std::string huge(ProcArgs::maxBytes + 100, 'a');
    addProcess(60, "/usr/bin/node", "node\n", std::string("node\0", 5) + huge, "60 (node) S 1");
    const auto arguments = ProcFSInspector(root.path()).arguments(60);
    ASSERT_TRUE(arguments);
    ASSERT_EQ(arguments->size(), 2u);
    EXPECT_EQ((*arguments)[1].size(), ProcArgs::maxBytes - 5);
}

TEST_F(ProcFixture, ScanningInspectorKeepsNamesOpenAndAsksAgainForAnExecutableOnlyAfterAnExec) {
    addProcess(50, "/usr/bin/bash", "bash\n", "", "");
    addProcess(51, "", "cat\n", "", "");                     // another user's: its link cannot be followed
    std::filesystem::create_directories(root.path() / "52"); // hidden
    const ScanningProcFSInspector inspector(root.path());
    const auto scan = [&](pid_t pid) {
        inspector.processIDs();
        return std::pair(inspector.executablePath(pid), inspector.name(pid));
    };
    using Reading = std::pair<std::optional<std::string>, std::optional<std::string>>;
    EXPECT_EQ(scan(50), Reading("/usr/bin/bash", "bash"));
    EXPECT_EQ(inspector.executablePath(51), std::nullopt);
    EXPECT_EQ(inspector.name(51), "cat");
    EXPECT_EQ(inspector.name(52), std::nullopt);
    EXPECT_EQ(inspector.keptOpenCount(), 2u);

    // The link is asked for again only once the name (an exec) or the owner changed.
    std::filesystem::create_symlink("/usr/bin/claude", root.path() / "51" / "exe");
    EXPECT_EQ(scan(51), Reading(std::nullopt, "cat"));
    std::ofstream(root.path() / "51" / "comm") << "claude\n";
    EXPECT_EQ(scan(51), Reading("/usr/bin/claude", "claude"));
    // A name is read afresh in every scan, through the descriptor kept open.
    std::ofstream(root.path() / "50" / "comm") << "make\n";
    EXPECT_EQ(scan(50), Reading("/usr/bin/bash", "make"));
    EXPECT_EQ(inspector.keptOpenCount(), 2u);

    // Gone from the listing: its descriptor goes; the identifier used again is a new process.
    std::filesystem::remove_all(root.path() / "50");
    EXPECT_EQ(scan(50), Reading(std::nullopt, std::nullopt));
    EXPECT_EQ(inspector.keptOpenCount(), 1u);
    addProcess(50, "/usr/bin/git", "git\n", "", "");
    EXPECT_EQ(scan(50), Reading("/usr/bin/git", "git"));
}

TEST_F(ProcFixture, ScanningInspectorReadsThePlainWayBeyondItsDescriptorBudget) {
    for (pid_t pid = 60; pid < 64; ++pid) addProcess(pid, "/usr/bin/p" + std::to_string(pid), "p\n", "", "");
    const ScanningProcFSInspector inspector(root.path(), 1);
    for (int round = 0; round < 2; ++round) {
        inspector.processIDs();
        for (pid_t pid = 60; pid < 64; ++pid) {
            EXPECT_EQ(inspector.executablePath(pid), "/usr/bin/p" + std::to_string(pid));
            EXPECT_EQ(inspector.name(pid), "p");
        }
    }
    EXPECT_EQ(inspector.keptOpenCount(), 1u);
}

TEST(ScanningProcFSInspector, AKeptDescriptorOfAProcessThatEndedReadsNothing) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::pause();
        ::_exit(0);
    }
    const ScanningProcFSInspector inspector;
    inspector.processIDs();
    EXPECT_EQ(inspector.name(child), ProcFSInspector().name(child));
    // Listed by the next scan, gone before that scan reads it.
    const auto pids = inspector.processIDs();
    ASSERT_NE(std::find(pids.begin(), pids.end(), child), pids.end());
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_EQ(inspector.name(child), std::nullopt) << "not the name of whatever runs under the identifier now";
}

TEST(ProcArgs, SplitsTheArgumentBuffer) {
    using Arguments = std::vector<std::string>;
    const struct {
        std::string bytes;
        Arguments arguments;
    } cases[] = {
        {"", {}},
        {std::string("\0", 1), {""}},
        {std::string("node\0x.js\0", 10), {"node", "x.js"}},
        {std::string("node\0\0x.js\0", 11), {"node", "", "x.js"}},                       // an empty argument
        {std::string("node\0x.js", 9), {"node", "x.js"}},                                // no NUL at the end
        {std::string("abc"), {"abc"}},                                                   // three bytes, no NUL
        {std::string("nginx: worker process\0\0\0\0\0", 26), {"nginx: worker process"}}, // title padding
        {std::string("a\0\xff\0", 4), {"a", "\xEF\xBF\xBD"}},
    };
    for (const auto& test : cases) EXPECT_EQ(ProcArgs::parse(test.bytes), test.arguments) << test.bytes;
}

TEST(ProcFSInspector, AsksTheSystemWhetherAProcessLives) {
    const ProcFSInspector inspector;
    EXPECT_TRUE(inspector.isAlive(::getpid()));
    EXPECT_TRUE(inspector.isAlive(1)); // another user's process counts as alive
    EXPECT_FALSE(inspector.isAlive(0));
    EXPECT_FALSE(inspector.isAlive(-1));

    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ASSERT_GT(child, 0);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_FALSE(inspector.isAlive(child));

    EXPECT_EQ(inspector.liveness(::getpid()), Liveness::running);
    const auto path = inspector.executablePath(::getpid());
    ASSERT_TRUE(path);
    EXPECT_TRUE(path->ends_with("/PlatformTests")) << *path;
}

// A program replaced on disk while it runs, as a package upgrade replaces it: the kernel marks its
// path, and what is written down from it must name the program's path without the mark.
TEST(ExecutablePath, AProgramReplacedWhileItRunsKeepsItsPath) {
    TemporaryFolder folder;
    const auto program = folder.path() / "lumivale-app";
    std::filesystem::copy_file("/bin/sleep", program);
    int execed[2];
    ASSERT_EQ(::pipe2(execed, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::execl(program.c_str(), "lumivale-app", "60", nullptr);
        ::_exit(127);
    }
    ::close(execed[1]);
    char byte;
    ASSERT_EQ(::read(execed[0], &byte, 1), 0); // the end closes on exec
    ::close(execed[0]);
    std::filesystem::copy_file("/bin/sleep", folder.path() / "new");
    std::filesystem::rename(folder.path() / "new", program);

    const auto link = "/proc/" + std::to_string(child) + "/exe";
    EXPECT_EQ(std::filesystem::read_symlink(link).string(), program.string() + " (deleted)");
    EXPECT_EQ(executableAt(link.c_str()), program.string());
    EXPECT_EQ(withoutReplacedMark("/usr/bin/lumivale-app"), "/usr/bin/lumivale-app");
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

TEST(ReplacingInvalidUTF8, ReplacesEachIllFormedByte) {
    EXPECT_EQ(replacingInvalidUTF8("abc"), "abc");
    EXPECT_EQ(replacingInvalidUTF8("R\xc3\xa1lo"), "R\xc3\xa1lo");
    EXPECT_EQ(replacingInvalidUTF8("a\xc3"), "a\xEF\xBF\xBD");
    EXPECT_EQ(replacingInvalidUTF8("\xed\xa0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"); // a surrogate
    EXPECT_EQ(replacingInvalidUTF8("\xf0\x9f\x98\x80"), "\xf0\x9f\x98\x80");
}

} // namespace
} // namespace lumivale::process
