#include "Platform/Timers/WorkerThread.h"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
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

} // namespace
} // namespace lumivale::timers
