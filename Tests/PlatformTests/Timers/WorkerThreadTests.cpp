#include "Platform/Timers/WorkerThread.h"

#include "Platform/Timers/ManualTimerService.h"
#include "Platform/Timers/PollEventLoop.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace lumivale::timers {
namespace {

TEST(WorkerThread, RunsPostedWorkInOrderOffTheCallersThread) {
    std::vector<int> order;
    std::promise<std::thread::id> ran;
    {
        WorkerThread worker;
        worker.post([] { throw std::runtime_error("one bad item"); });
        for (int i = 0; i < 100; ++i) worker.post([&order, i] { order.push_back(i); });
        worker.post([&ran] { ran.set_value(std::this_thread::get_id()); });
        auto id = ran.get_future();
        ASSERT_EQ(id.wait_for(std::chrono::seconds{30}), std::future_status::ready);
        EXPECT_NE(id.get(), std::this_thread::get_id());
    }
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
}

TEST(WorkerThread, FiresItsTimersOnItsOwnThreadInDeadlineOrderAndDropsCancelledOnes) {
    WorkerThread worker{"test-worker"};
    std::vector<int> order; // touched on the worker's thread only, until the promise is kept
    std::promise<std::string> done;
    const auto cancelled = worker.schedule(10, [&order] { order.push_back(99); });
    worker.schedule(0.05, [&] {
        order.push_back(2);
        char name[16] = {};
        ::pthread_getname_np(::pthread_self(), name, sizeof name);
        done.set_value(name);
    });
    worker.schedule(0.01, [&order] { order.push_back(1); });
    worker.cancel(cancelled);
    auto name = done.get_future();
    ASSERT_EQ(name.wait_for(std::chrono::seconds{30}), std::future_status::ready);
    EXPECT_EQ(name.get(), "test-worker");
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

// A late completion (a thread that is not joined) posts through the handle it kept: while the
// executor lives the work reaches it, and once the executor has gone the work is dropped instead
// of reaching freed memory, whatever kind of executor it was.
TEST(ExecutorHandle, ReachesItsExecutorWhileItLivesAndDropsWorkOnceItHasGone) {
    const std::vector<std::function<std::unique_ptr<Executor>()>> makers = {
        [] { return std::make_unique<ManualTimerService>(); },
        [] { return std::make_unique<PollEventLoop>(); },
        [] { return std::make_unique<WorkerThread>("handle-test"); },
    };
    for (const auto& make : makers) {
        auto executor = make();
        auto handle = executor->handle();
        std::promise<void> reached;
        auto arrival = reached.get_future();
        handle->post([&reached] { reached.set_value(); });
        const auto arrived = [&arrival] {
            return arrival.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        };
        if (auto* manual = dynamic_cast<ManualTimerService*>(executor.get())) manual->runPending();
        if (auto* poll = dynamic_cast<PollEventLoop*>(executor.get())) poll->runUntil(arrived);
        EXPECT_EQ(arrival.wait_for(std::chrono::seconds(30)), std::future_status::ready);

        executor.reset();
        std::atomic<bool> ran = false;
        handle->post([&ran] { ran = true; });
        handle->handle()->post([&ran] { ran = true; });
        EXPECT_FALSE(ran);
    }
}

} // namespace
} // namespace lumivale::timers
