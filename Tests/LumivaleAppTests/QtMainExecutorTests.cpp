#include "LumivaleApp/Shell/QtMainExecutor.h"
#include "LumivaleController/Async/OneShot.h"
#include "Support/QtTestSupport.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <coroutine>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace lumivale::app {
namespace {

using testing::processEventsUntil;

TEST(QtMainExecutor, PostedWorkRunsLaterOnTheLoopInOrderAndMayPostMore) {
    QtMainExecutor executor;
    std::vector<std::string> ran;
    executor.post([&] {
        ran.push_back("a");
        executor.post([&] { ran.push_back("c"); });
    });
    executor.post([&] { ran.push_back("b"); });
    EXPECT_TRUE(ran.empty()); // never inline
    processEventsUntil([&] { return ran.size() == 3; });
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "c"}));
}

TEST(QtMainExecutor, WorkPostedFromOtherThreadsRunsOnTheLoopThreadInEachThreadsOrder) {
    QtMainExecutor executor;
    constexpr int perThread = 200;
    std::vector<std::vector<int>> seen(4);
    std::atomic<bool> offThread{false};
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < seen.size(); ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i)
                executor.post([&, t, i] {
                    if (QThread::currentThread() != QCoreApplication::instance()->thread()) offThread = true;
                    seen[t].push_back(i);
                });
        });
    for (auto& thread : threads) thread.join();
    processEventsUntil([&] {
        for (const auto& s : seen)
            if (s.size() != perThread) return false;
        return true;
    });
    EXPECT_FALSE(offThread);
    for (const auto& s : seen) {
        ASSERT_EQ(s.size(), std::size_t(perThread));
        for (std::size_t i = 0; i < s.size(); ++i) EXPECT_EQ(s[i], static_cast<int>(i));
    }
}

TEST(QtMainExecutor, TimersFireEarliestFirstAndCancelledOnesNever) {
    QtMainExecutor executor;
    std::vector<std::string> fired;
    executor.schedule(0.03, [&] { fired.push_back("late"); });
    executor.schedule(0.01, [&] { fired.push_back("early"); });
    executor.schedule(-1, [&] { fired.push_back("now"); }); // negative counts as 0
    const auto cancelled = executor.schedule(0.02, [&] { fired.push_back("cancelled"); });
    executor.cancel(cancelled);
    executor.cancel(cancelled);
    processEventsUntil([&] { return fired.size() == 3; });
    EXPECT_EQ(fired, (std::vector<std::string>{"now", "early", "late"}));
    EXPECT_EQ(executor.scheduledCount(), 0u);
}

TEST(QtMainExecutor, ATimerThatReschedulesItselfAtOnceDoesNotStarveThePostedWork) {
    QtMainExecutor executor;
    int rounds = 0;
    bool postedRan = false;
    std::function<void()> again = [&] {
        if (++rounds < 50) executor.schedule(0, again);
    };
    executor.schedule(0, again);
    executor.post([&] { postedRan = true; });
    processEventsUntil([&] { return rounds == 50 && postedRan; });
    EXPECT_EQ(rounds, 50);
    EXPECT_TRUE(postedRan);
}

TEST(QtMainExecutor, ThrowingWorkIsContainedAndTheLoopGoesOn) {
    QtMainExecutor executor;
    bool after = false;
    executor.post([] { throw std::runtime_error("boom"); });
    executor.schedule(0, [] { throw 42; });
    executor.schedule(0.001, [&] { after = true; });
    processEventsUntil([&] { return after; });
    EXPECT_TRUE(after);
}

TEST(QtMainExecutor, WorkAndTimersPendingWhenTheExecutorGoesAwayNeverRun) {
    bool ran = false;
    {
        QtMainExecutor executor;
        executor.post([&] { ran = true; });
        executor.schedule(0, [&] { ran = true; });
    }
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(ran);
}

TEST(QtMainExecutor, AOneShotCompletedOnAnotherThreadAfterTheExecutorWentPostsNothing) {
    // A thread that outlives the executor completes after the quit.
    auto gone = std::make_unique<QtMainExecutor>();
    std::optional<async::OneShot<int>> done;
    done.emplace(*gone);
    ASSERT_TRUE(done->await_suspend(std::noop_coroutine())); // a waiter to resume
    gone.reset();
    std::thread([&] { EXPECT_TRUE(done->complete(7)); }).join();
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(done->isCompleted());

    bool ran = false;
    QtMainExecutor executor;
    auto handle = executor.handle();
    handle->post([&] { ran = true; });
    processEventsUntil([&] { return ran; });
    EXPECT_TRUE(ran) << "while the executor lives its handle reaches it";
}

} // namespace
} // namespace lumivale::app
