#include "LumivaleAppKit/Processes/ProcessScanner.h"
#include "LumivaleAppKitTests/ProcTree.h"
#include "Platform/ProcessInspection/FakeProcessInspector.h"
#include "Platform/ProcessInspection/ProcFSInspector.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>

namespace lumivale {
namespace {

using Names = std::set<std::string>;
using testing::ProcTree;

// Counts what a scan reads, per process and file.
class CountingInspector final : public process::ProcessInspector {
public:
    explicit CountingInspector(const process::ProcessInspector& inner) : inner_(inner) {}

    bool isAlive(pid_t pid) const override { return inner_.isAlive(pid); }
    std::optional<std::string> executablePath(pid_t pid) const override {
        ++reads[{pid, "exe"}];
        return inner_.executablePath(pid);
    }
    std::optional<std::string> name(pid_t pid) const override {
        ++reads[{pid, "comm"}];
        return inner_.name(pid);
    }
    std::optional<std::vector<std::string>> arguments(pid_t pid) const override {
        ++reads[{pid, "cmdline"}];
        return inner_.arguments(pid);
    }
    process::Liveness liveness(pid_t pid) const override { return inner_.liveness(pid); }
    std::optional<pid_t> parentID(pid_t pid) const override { return inner_.parentID(pid); }
    std::optional<std::string> controlGroups(pid_t pid) const override { return inner_.controlGroups(pid); }
    std::vector<pid_t> processIDs() const override {
        ++listings;
        auto pids = inner_.processIDs();
        if (afterListing) afterListing();
        return pids;
    }

    int count(pid_t pid, const char* file) const {
        const auto found = reads.find({pid, file});
        return found == reads.end() ? 0 : found->second;
    }

    mutable std::map<std::pair<pid_t, std::string>, int> reads;
    mutable int listings = 0;
    std::function<void()> afterListing;

private:
    const process::ProcessInspector& inner_;
};

// A laptop's /proc with the kinds of processes people watch, and the ones that must not count.
class ScannerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        proc.process(1, "/usr/lib/systemd/systemd", "systemd", {"/sbin/init", "splash"});
        proc.process(2, std::nullopt, "kthreadd", {});
        // Claude Code under node, renamed by its process title.
        proc.process(100, "/usr/bin/node", "claude", {"claude"});
        proc.process(101, "/usr/bin/node", "node",
                     {"node", "/home/u/.npm-global/lib/node_modules/@openai/codex/bin/codex.js", "exec", "fix it"});
        proc.process(102, "/usr/bin/python3.12", "python3.12", {"python3.12", "-u", "/home/u/.local/bin/aider"});
        proc.process(103, "/home/u/.local/share/goose/versions/1.2.0", "1.2.0", {"goose", "session"});
        // An editor extension's bundled copy, and a tool started as a server by its host.
        proc.process(104, "/usr/bin/node", "node",
                     {"node", "/home/u/.vscode-server/extensions/anthropic.claude-code-2.0/cli.js", "--stdio"});
        proc.process(105, "/home/u/.cargo/bin/gemini", "gemini", {"gemini", "mcp"});
        // Another user's process (exe not readable) and one hidden by hidepid.
        proc.process(106, std::nullopt, "opencode", {"opencode"});
        proc.hidden(107);
        // The executable was replaced by an upgrade while it runs.
        proc.process(108, "/usr/local/bin/cursor-agent (deleted)", "cursor-agen", {"cursor-agent"});
        // Odd argument buffers: a shortened title with padding, no NUL at the end.
        proc.processWithCmdline(109, "/usr/bin/node", "node", std::string("node\0/opt/amp/amp.js\0\0\0\0", 23));
        proc.processWithCmdline(110, "/usr/bin/ruby", "ruby", std::string("ruby\0/opt/crush/crush.rb", 24));
        proc.process(111, "/usr/bin/bash", "bash", {"bash"});
        // Other users' processes whose names the kernel cut to 15 bytes.
        proc.process(112, std::nullopt, "claude-code-nig", {"/opt/claude-code-nightly/bin/claude-code-nightly", "-c"});
        proc.process(113, std::nullopt, "workspace-agent", {"workspace-agentd", "--daemon"});
    }

    Names scan(const Names& watched) { return ProcessScanner::runningWatched(watched, counting); }

    ProcTree proc;
    process::ProcFSInspector inspector{proc.root()};
    CountingInspector counting{inspector};
};

TEST_F(ScannerFixture, FindsTheWatchedToolsThatRun) {
    const Names watched{"claude",       "codex", "aider", "goose", "gemini",     "opencode",
                        "cursor-agent", "amp",   "crush", "cargo", "python3.12", "node"};
    EXPECT_EQ(scan(watched), (Names{"claude", "codex", "aider", "goose", "opencode", "cursor-agent", "amp", "crush",
                                    "python3.12", "node"}));
    EXPECT_EQ(scan({"gemini"}), Names{}) << "a server its host started";
    EXPECT_EQ(scan({"bash"}), Names{"bash"});
}

TEST_F(ScannerFixture, CompletesOtherUsersCutNamesFromTheirFirstArgument) {
    EXPECT_EQ(scan({"claude-code-nightly"}), Names{"claude-code-nightly"});
    EXPECT_EQ(scan({"claude-code-nig"}), Names{}) << "the name goes on";
    EXPECT_EQ(scan({"workspace-agent"}), Names{}) << "workspace-agentd is another program";
    EXPECT_EQ(scan({"workspace-agentd"}), Names{"workspace-agentd"});
    EXPECT_EQ(scan({"claude"}), Names{"claude"});
}

TEST_F(ScannerFixture, ReadsOnlyWhatItNeeds) {
    EXPECT_EQ(scan({}), Names{});
    EXPECT_EQ(counting.listings, 0);
    EXPECT_TRUE(counting.reads.empty());

    scan({"codex", "cargo"});
    for (const pid_t pid : {1, 2, 100, 101, 105, 111}) {
        EXPECT_EQ(counting.count(pid, "exe"), 1) << pid;
        EXPECT_EQ(counting.count(pid, "comm"), 1) << pid;
    }
    // Arguments: runtimes, and processes whose name matched; nobody else.
    EXPECT_EQ(counting.count(100, "cmdline"), 1);
    EXPECT_EQ(counting.count(101, "cmdline"), 1);
    EXPECT_EQ(counting.count(1, "cmdline"), 0);
    EXPECT_EQ(counting.count(105, "cmdline"), 0);
    EXPECT_EQ(counting.count(111, "cmdline"), 0);
    // Cut names only when a watched name could go on from them.
    EXPECT_EQ(counting.count(112, "cmdline") + counting.count(113, "cmdline"), 0);

    counting.reads.clear();
    scan({"gemini"});
    EXPECT_EQ(counting.count(105, "cmdline"), 1);
    EXPECT_EQ(counting.count(111, "cmdline"), 0);
}

TEST(ProcessScanner, StopsOnceEveryNameIsFound) {
    process::FakeProcessInspector fake; // lists in identifier order
    fake.processes[10] = {"/usr/bin/cargo", "cargo", {}};
    fake.processes[20] = {"/usr/bin/claude", "claude", {}};
    fake.processes[30] = {"/usr/bin/bash", "bash", {}};
    CountingInspector counting(fake);
    EXPECT_EQ(ProcessScanner::runningWatched({"claude", "cargo"}, counting), (Names{"claude", "cargo"}));
    EXPECT_EQ(counting.count(30, "exe"), 0);
}

TEST_F(ScannerFixture, ProcessesThatVanishMidScanAreSkipped) {
    counting.afterListing = [&] {
        for (const char* pid : {"100", "101", "102", "112"}) std::filesystem::remove_all(proc.root() / pid);
    };
    EXPECT_EQ(scan({"claude", "codex", "aider", "goose"}), Names{"goose"});
}

// A real zombie of this test: exited, not yet collected, its name still in /proc.
TEST(ProcessScanner, AnExitedProcessNotYetCollectedIsNotRunning) {
    int ready[2];
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::prctl(PR_SET_NAME, "lumivale-zomb");
        char byte = 0;
        if (::write(ready[1], &byte, 1) != 1) ::_exit(1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char byte;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    const process::ProcFSInspector inspector;
    EXPECT_EQ(ProcessScanner::runningWatched({"lumivale-zomb"}, inspector), Names{"lumivale-zomb"});

    ::kill(child, SIGKILL);
    siginfo_t info{};
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT), 0); // exited, not collected
    EXPECT_EQ(inspector.liveness(child), process::Liveness::zombie);
    EXPECT_EQ(ProcessScanner::runningWatched({"lumivale-zomb"}, inspector), Names{});
    ::waitpid(child, nullptr, 0);
}

TEST(ProcessScanner, NeverInspectsIdentifiersBelowOne) {
    process::FakeProcessInspector fake;
    fake.processes[0] = {"/usr/bin/claude", "claude", {"claude"}};
    fake.processes[-4] = {"/usr/bin/claude", "claude", {"claude"}};
    fake.processes[7] = {std::nullopt, "Claude", {}};
    CountingInspector counting(fake);
    EXPECT_EQ(ProcessScanner::runningWatched({"claude"}, counting), Names{"claude"});
    EXPECT_EQ(counting.count(0, "exe") + counting.count(0, "comm") + counting.count(-4, "exe"), 0);
}

} // namespace
} // namespace lumivale
