#include "LumivaleAppKit/HelperInstallation/ChildRun.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <future>

namespace lumivale {
namespace {

using Clock = std::chrono::steady_clock;

struct Timed {
    std::optional<ChildRun::Result> result;
    double seconds;
};

Timed run(const std::string& script, std::optional<double> timeout = std::nullopt) {
    std::promise<std::optional<ChildRun::Result>> finished;
    const auto start = Clock::now();
    ChildRun::start("/bin/sh", {"-c", script}, timeout,
                    [&](std::optional<ChildRun::Result> result) { finished.set_value(std::move(result)); });
    auto result = finished.get_future().get();
    return {std::move(result), std::chrono::duration<double>(Clock::now() - start).count()};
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
    std::promise<std::optional<ChildRun::Result>> finished;
    ChildRun::start("/nonexistent/program", {}, 60.0,
                    [&](std::optional<ChildRun::Result> result) { finished.set_value(std::move(result)); });
    auto future = finished.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_FALSE(future.get());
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
    const auto result = run("trap '' TERM; sleep 30 & wait; wait", 0.1);
    ASSERT_TRUE(result.result);
    EXPECT_EQ(result.result->status, SIGKILL);
    EXPECT_GE(result.seconds, 2.0); // SIGTERM was ignored: the kill comes 2 s after the time-out
}

TEST(ChildRun, ADescendantHoldingThePipeDelaysTheResultByOneSecondAtMost) {
    const auto result = run("sleep 30 & echo started; exit 3");
    ASSERT_TRUE(result.result);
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
