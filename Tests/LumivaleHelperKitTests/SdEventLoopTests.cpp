#include "LumivaleHelperKit/SdEventLoop.h"
#include "Platform/Timers/DescriptorWatch.h"
#include "Support/EventLoopContract.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

namespace lumivale {
namespace {

struct SocketPair {
    int fds[2] = {-1, -1};
    SocketPair() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds), 0); }
    ~SocketPair() {
        ::close(fds[0]);
        ::close(fds[1]);
    }
};

// A socket whose buffer is full is watched for room, so replies wait instead of being dropped.
TEST(SdEventLoop, WriterIsCalledOnceTheSocketHasRoomAgain) {
    SocketPair pair;
    const std::string packet(4096, 'x');
    while (::send(pair.fds[0], packet.data(), packet.size(), MSG_DONTWAIT) > 0) {
    }
    SdEventLoop loop;
    int writableCalls = 0;
    timers::DescriptorWatch writer;
    writer = timers::DescriptorWatch::writable(loop, pair.fds[0], [&] {
        ++writableCalls;
        writer.reset();
        loop.exit(0);
    });
    ASSERT_TRUE(writer.isWatching());
    // The peer reads everything once the loop runs; only then may the writer fire.
    loop.post([&] {
        EXPECT_EQ(writableCalls, 0);
        char buffer[4096];
        while (::recv(pair.fds[1], buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
        }
    });
    EXPECT_EQ(loop.run(), 0);
    EXPECT_EQ(writableCalls, 1);
}

// Timers scheduled from another thread fire on the loop's thread on CLOCK_BOOTTIME, earliest first;
// a cancelled one never fires and one that throws is reported without stopping the loop. "last" lies
// far enough out that a scheduler thread preempted between its calls cannot bring it first.
TEST(SdEventLoop, TimersFireEarliestFirstAndAThrowingOneIsReported) {
    std::vector<std::string> lines;
    SdEventLoop loop([&](std::string_view line) { lines.emplace_back(line); });
    std::vector<std::string> fired;
    std::thread scheduler([&] {
        loop.schedule(0.25, [&] {
            fired.push_back("last");
            loop.exit(7);
        });
        loop.schedule(0.001, [&] {
            fired.push_back("first");
            throw std::runtime_error("broken");
        });
        loop.cancel(loop.schedule(0, [&] { fired.push_back("cancelled"); }));
    });
    scheduler.join();
    EXPECT_EQ(loop.run(), 7);
    EXPECT_EQ(fired, (std::vector<std::string>{"first", "last"}));
    EXPECT_EQ(lines, (std::vector<std::string>{"A timer failed: broken"}));
}

class SdLoopUnderTest final : public testing::LoopUnderTest {
public:
    timers::EventLoop& loop() override { return loop_; }
    void serveUntil(const std::function<bool()>& done) override {
        while (!done())
            if (const int r = sd_event_run(loop_.get(), UINT64_MAX); r < 0) {
                ADD_FAILURE() << "sd_event_run: " << r;
                return;
            }
    }
    void stop() override { loop_.exit(0); }

private:
    SdEventLoop loop_;
};

TEST(SdEventLoop, KeepsTheEventLoopContract) {
    testing::expectEventLoopContract([] { return std::make_unique<SdLoopUnderTest>(); });
}

} // namespace
} // namespace lumivale
