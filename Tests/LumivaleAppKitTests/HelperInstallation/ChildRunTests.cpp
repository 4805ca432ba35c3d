#include "LumivaleAppKit/Processes/ChildRun.h"
#include "Platform/ProcessInspection/FakeProcessGroupInspector.h"
#include "Platform/ProcessInspection/ProcFSInspector.h"

#include "Support/ChildRunToEnd.h"
#include "Support/Eventually.h"
#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace lumivale {
namespace {

using Clock = std::chrono::steady_clock;

struct Timed {
    std::optional<ChildRun::Result> result;
    double seconds;
};

Timed run(const std::string& script, std::optional<double> timeout = std::nullopt) {
    const auto start = Clock::now();
    auto result = testing::runToEnd("/bin/sh", {"-c", script}, timeout);
    return {std::move(result), std::chrono::duration<double>(Clock::now() - start).count()};
}

// No such process, or one that has ended and waits only to be reaped by whoever adopted it.
bool gone(pid_t pid) {
    if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    const auto end = text.rfind(')');
    return end == std::string::npos || (end + 2 < text.size() && text[end + 2] == 'Z');
}

TEST(ChildRun, CollectsBothStreamsInOrderAndTheExitCode) {
    const auto ok = run("printf 'one '; printf 'a' >&2; printf 'two'; printf 'b' >&2; exit 0");
    ASSERT_TRUE(ok.result);
    EXPECT_EQ(*ok.result, (ChildRun::Result{0, "one two", "ab"}));

    const auto failed = run("echo nope >&2; exit 7");
    ASSERT_TRUE(failed.result);
    EXPECT_EQ(failed.result->status, 7);
    EXPECT_EQ(failed.result->stderr, "nope\n");
}

TEST(ChildRun, StandardInputIsEmptyAndInvalidUTF8IsReplaced) {
    const auto result = run("cat; printf 'x\\377y'");
    ASSERT_TRUE(result.result);
    EXPECT_EQ(result.result->stdout, "x\xEF\xBF\xBDy");
}

TEST(ChildRun, AProgramThatCannotStartGivesNothingAtOnce) {
    timers::PollEventLoop loop;
    ChildRunner runner(loop);
    std::optional<std::optional<ChildRun::Result>> result;
    runner.start("/nonexistent/program", {}, 60.0, [&](std::optional<ChildRun::Result> ended) { result = ended; });
    ASSERT_TRUE(result); // called before start returned
    EXPECT_FALSE(*result);
    EXPECT_EQ(runner.running(), 0u);
}

// Children that leave something running in their group: the shell ends at SIGTERM, or ignores it,
// and what it started in the background ends at SIGTERM, or ignores it. Each script appends its
// own process ID and that of its background child to the file named by its $0, then says "up". A
// background child that is to end at SIGTERM writes its own ID (and says "running") once it runs as
// a program of its own: until then it is a copy of the shell, whose trap would catch the signal and
// lose it at the exec.
struct GroupCase {
    const char* name;
    const char* script;
    bool endsAtTermination; // the whole group
};
#define LUMIVALE_BACKGROUND_SLEEP "sh -c 'echo $$ >> \"$0\"; echo running; exec sleep 300' \"$0\" & "
const GroupCase groupCases[] = {
    {"a background child", LUMIVALE_BACKGROUND_SLEEP "echo $$ >> \"$0\"; echo up; wait", true},
    {"a shell that goes on after SIGTERM", "trap : TERM; " LUMIVALE_BACKGROUND_SLEEP "echo $$ >> \"$0\"; echo up; wait",
     true},
    {"a background child ignoring SIGTERM", "(trap '' TERM; exec sleep 300) & echo $$ $! >> \"$0\"; echo up; wait",
     false},
    {"a shell ignoring SIGTERM", "trap '' TERM; sleep 300 & echo $$ $! >> \"$0\"; echo up; wait; wait", false},
};
#undef LUMIVALE_BACKGROUND_SLEEP

// A grace that no test outlasts: a group that ends at SIGTERM must not be waited for until it is over.
constexpr double endlessGrace = 3600.0;
constexpr double shortGrace = 0.2;

std::vector<pid_t> pidsIn(const std::filesystem::path& file) {
    std::ifstream text(file);
    std::vector<pid_t> pids;
    for (pid_t pid; text >> pid;) pids.push_back(pid);
    return pids;
}

// The running system's answers, with every pass recorded.
process::FakeProcessGroupInspector recordedSystem() {
    process::FakeProcessGroupInspector groups;
    groups.answer = [](const std::set<pid_t>& asked) {
        return process::ProcFSInspector().groupsWithLiveMembers(asked);
    };
    return groups;
}

// The application quits while children run: each ends with its whole group, as its time-out
// would end it, and nothing reports to the objects that are going. The quit waits for a group only
// while a process of it is left: groups that end at SIGTERM let it go on at once, long before the
// grace is over; what ignores SIGTERM is killed when it is. Each look is one pass over the
// processes for every group still in its grace.
TEST(ChildRun, ChildrenStillRunningAtQuitEndWithTheirWholeGroup) {
    for (const bool endsAtTermination : {true, false}) {
        testing::TemporaryFolder folder;
        const auto pids = folder / "pids";
        timers::PollEventLoop loop;
        const auto groups = recordedSystem();
        std::optional<ChildRunner> runner(std::in_place, loop, endsAtTermination ? endlessGrace : shortGrace,
                                          ChildRun::GroupWatch{.processes = &groups});
        int completions = 0;
        std::size_t started = 0;
        if (endsAtTermination) {
            runner->start("/bin/sh", {"-c", "echo $$ >> \"$0\"; echo up; exec sleep 300", pids.string()}, 60.0,
                          [&](auto) { ++completions; });
            started += 1;
        }
        for (const auto& c : groupCases)
            if (c.endsAtTermination == endsAtTermination) {
                runner->start("/bin/sh", {"-c", c.script, pids.string()}, 60.0, [&](auto) { ++completions; });
                started += 2;
            }
        loop.runUntil([&] { return pidsIn(pids).size() == started; });
        const auto children = pidsIn(pids);
        const std::size_t runs = runner->running();

        runner.reset(); // the quit, long before the time-outs
        for (const pid_t pid : children)
            EXPECT_TRUE(testing::eventually([&] { return gone(pid); })) << pid; // as soon as the kernel gets to it
        EXPECT_EQ(completions, 0);
        ASSERT_FALSE(groups.passes.empty());
        EXPECT_EQ(groups.passes.front().size(), runs) << endsAtTermination;
        for (std::size_t i = 1; i < groups.passes.size(); ++i)
            EXPECT_TRUE(std::includes(groups.passes[i - 1].begin(), groups.passes[i - 1].end(),
                                      groups.passes[i].begin(), groups.passes[i].end()))
                << "a group left its grace and came back";
    }
}

// A look that takes long (a machine with many processes, a loaded one) does not lengthen the grace:
// what the look ends past the grace is killed at once, without another pause. Here each pass takes
// 0.7 s on the runner's clock, and the group ignores SIGTERM.
TEST(ChildRun, AtQuitASlowLookDoesNotLengthenTheGrace) {
    testing::TemporaryFolder folder;
    const auto pids = folder / "pids";
    double now = 100.0;
    std::vector<double> passEnds;
    process::FakeProcessGroupInspector groups;
    groups.answer = [&](const std::set<pid_t>& asked) {
        now += 0.7;
        passEnds.push_back(now);
        return asked;
    };
    timers::PollEventLoop loop;
    std::optional<ChildRunner> runner(std::in_place, loop, 2.0,
                                      ChildRun::GroupWatch{.processes = &groups,
                                                           .clock = [&] { return now; },
                                                           .pause = [&](double seconds) { now += seconds; }});
    runner->start("/bin/sh", {"-c", "trap '' TERM; echo $$ >> \"$0\"; echo up; exec sleep 300", pids.string()},
                  std::nullopt, [](auto) {});
    loop.runUntil([&] { return pidsIn(pids).size() == 1; });

    runner.reset();
    // Three passes: the third ends past the grace (at 100 + 2.1 s and the short pauses before each).
    ASSERT_EQ(passEnds.size(), 3u);
    EXPECT_GE(passEnds.back(), 102.0);
    EXPECT_EQ(now, passEnds.back()) << "a pause after the pass that outlasted the grace";
    EXPECT_TRUE(testing::eventually([&] { return gone(pidsIn(pids).front()); })); // killed, and reaped
}

// Children that time out together share their looks: each look asks about every group in its
// grace at once. They ignore SIGTERM, so their graces overlap until each is killed.
TEST(ChildRun, ChildrenTimedOutTogetherAreLookedAtInOnePass) {
    testing::TemporaryFolder folder;
    const auto pids = folder / "pids";
    timers::PollEventLoop loop;
    const auto groups = recordedSystem();
    ChildRunner runner(loop, 0.5, ChildRun::GroupWatch{.processes = &groups});
    std::vector<std::optional<ChildRun::Result>> results;
    constexpr std::size_t count = 4;
    for (std::size_t i = 0; i < count; ++i)
        // The time-out leaves each shell time to set its trap, even on a loaded machine.
        runner.start("/bin/sh", {"-c", "trap '' TERM; echo $$ >> \"$0\"; echo up; exec sleep 300", pids.string()}, 1.0,
                     [&](auto ended) { results.push_back(std::move(ended)); });
    loop.runUntil([&] { return results.size() == count && runner.unreaped() == 0; });
    const auto shells = pidsIn(pids);
    ASSERT_EQ(shells.size(), count);
    for (const auto& result : results) {
        ASSERT_TRUE(result);
        EXPECT_TRUE(result->timedOut);
        EXPECT_EQ(result->status, SIGKILL);
    }
    const std::set<pid_t> everyGroup(shells.begin(), shells.end());
    EXPECT_TRUE(std::find(groups.passes.begin(), groups.passes.end(), everyGroup) != groups.passes.end());
    for (const auto& pass : groups.passes)
        EXPECT_TRUE(std::includes(everyGroup.begin(), everyGroup.end(), pass.begin(), pass.end()));
}

// At its time-out a child's whole group ends: what the child started in the background gets
// SIGTERM with it, and SIGKILL when the grace is over, also when the child itself ended at
// SIGTERM. A group that SIGTERM ends is reaped without waiting for the grace.
TEST(ChildRun, AtItsTimeOutAChildEndsWithItsWholeGroup) {
    for (const auto& c : groupCases) {
        testing::TemporaryFolder folder;
        const auto pids = folder / "pids";
        timers::PollEventLoop loop;
        ChildRunner runner(loop, c.endsAtTermination ? endlessGrace : shortGrace);
        std::optional<std::optional<ChildRun::Result>> result;
        // The time-out leaves the shell time to start its background child, even on a loaded machine.
        runner.start("/bin/sh", {"-c", c.script, pids.string()}, 1.0, [&](auto ended) { result = std::move(ended); });
        loop.runUntil([&] { return result.has_value(); });
        ASSERT_TRUE(*result) << c.name;
        EXPECT_TRUE((*result)->timedOut) << c.name;
        const auto children = pidsIn(pids);
        ASSERT_EQ(children.size(), 2u) << c.name << ": " << (*result)->stdout;

        loop.runUntil([&] { return runner.unreaped() == 0; });
        for (const pid_t pid : children) EXPECT_TRUE(testing::eventually([&] { return gone(pid); })) << c.name;
    }
}

// A child that goes on after the time-out's SIGTERM and ends by itself: its result says the
// time-out came, so that the caller can tell it from a run that ended by itself.
TEST(ChildRun, ARunEndedAfterItsTimeOutSaysSo) {
    const auto result = run("trap : TERM; sleep 300 & echo up; wait; echo after", 1.0);
    ASSERT_TRUE(result.result);
    EXPECT_EQ(*result.result, (ChildRun::Result{0, "up\nafter\n", "", true}));
}

TEST(ChildRun, TimeOutTerminatesEvenWhenTheApplicationBlocksTerminationSignals) {
    // The application reads SIGTERM through a signalfd with the signal blocked; the child must
    // still get the default disposition and an empty mask.
    sigset_t term;
    sigset_t previous;
    ::sigemptyset(&term);
    ::sigaddset(&term, SIGTERM);
    ::pthread_sigmask(SIG_BLOCK, &term, &previous);
    const auto result = run("exec sleep 30", 0.2);
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    ASSERT_TRUE(result.result);
    EXPECT_EQ(result.result->status, SIGTERM);
    EXPECT_LT(result.seconds, 20.0); // long before the sleep would have ended
}

TEST(ChildRun, AChildIgnoringTerminationIsKilledWithItsGroupTwoSecondsLater) {
    // The time-out leaves the shell time to set its trap first, even on a loaded machine.
    const auto result = run("trap '' TERM; sleep 30 & wait; wait", 1.0);
    ASSERT_TRUE(result.result);
    EXPECT_EQ(result.result->status, SIGKILL);
    EXPECT_GE(result.seconds, 2.0); // SIGTERM was ignored: the kill comes 2 s after the time-out
}

TEST(ChildRun, ADescendantHoldingThePipeDelaysTheResultByOneSecondAtMost) {
    const auto result = run("sleep 30 & echo started; echo $! >&2; exit 3");
    ASSERT_TRUE(result.result);
    // A child that ended by itself leaves what it started running: the test ends it.
    const pid_t descendant = std::stoi(result.result->stderr);
    ::kill(descendant, SIGKILL);
    EXPECT_EQ(result.result->status, 3);
    EXPECT_EQ(result.result->stdout, "started\n");
    EXPECT_GE(result.seconds, 0.9);
    EXPECT_LT(result.seconds, 20.0); // not held until the descendant ends
}

TEST(ChildRun, RunawayOutputKeepsOnlyItsHeadAndTail) {
    const auto result = run("head -c 20000000 /dev/zero | tr '\\0' a; printf END");
    ASSERT_TRUE(result.result);
    const auto& text = result.result->stdout;
    const std::string gap = "\n[" + std::to_string(20000003 - ChildRun::keptHeadBytes - ChildRun::keptTailBytes) +
                            " bytes of output left out]\n";
    EXPECT_EQ(text.size(), ChildRun::keptHeadBytes + gap.size() + ChildRun::keptTailBytes);
    EXPECT_EQ(text.substr(ChildRun::keptHeadBytes, gap.size()), gap);
    EXPECT_EQ(text.substr(text.size() - 4), "aEND");
}

} // namespace
} // namespace lumivale
