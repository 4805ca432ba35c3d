#include "Platform/Timers/PollEventLoop.h"
#include "Support/EventLoopContract.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace lumivale::timers {
namespace {

// Timers scheduled from another thread fire on the loop's thread, earliest first; a cancelled one
// never fires, not even one cancelled by an earlier timer of the same round. Deadlines count from
// each schedule call, so "last" lies far enough out that a scheduler thread preempted between its
// calls under load cannot bring it before "first".
TEST(PollEventLoop, TimersFireEarliestFirstOnTheLoopThreadAndCancelHolds) {
    PollEventLoop loop;
    std::vector<std::string> fired;
    std::thread::id firedOn;
    std::thread scheduler([&] {
        loop.schedule(0.25, [&] {
            fired.push_back("last");
            firedOn = std::this_thread::get_id();
            loop.stop();
        });
        auto second = std::make_shared<timers::TimerService::TimerID>();
        loop.schedule(0.001, [&, second] {
            fired.push_back("first");
            loop.cancel(*second);
        });
        *second = loop.schedule(0.001, [&] { fired.push_back("cancelled by the first"); });
        loop.cancel(loop.schedule(0, [&] { fired.push_back("cancelled"); }));
    });
    scheduler.join();
    loop.run();
    EXPECT_EQ(fired, (std::vector<std::string>{"first", "last"}));
    EXPECT_EQ(firedOn, std::this_thread::get_id());
}

class PollLoopUnderTest final : public testing::LoopUnderTest {
public:
    EventLoop& loop() override { return loop_; }
    void serveUntil(const std::function<bool()>& done) override { loop_.runUntil(done); }
    void stop() override { loop_.stop(); }

private:
    PollEventLoop loop_;
};

TEST(PollEventLoop, KeepsTheEventLoopContract) {
    testing::expectEventLoopContract([] { return std::make_unique<PollLoopUnderTest>(); });
}

} // namespace
} // namespace lumivale::timers
