// What every EventLoop promises about its descriptor watches and its timers, checked the same way
// for each implementation (the poll loop, the helper's sd-event loop, the application's Qt loop):
// a removed watch is never called again, not even later in the round that removed it; a watch may
// reset itself from its own callback; moving a watch hands it on; a watch or timer that outlives the
// loop's run goes harmlessly; timers scheduled on the loop fire on its thread, earliest first, and a
// cancelled one never fires.
#pragma once

#include "Platform/FileDescriptor/UniqueFd.h"
#include "Platform/Timers/DescriptorWatch.h"
#include "Platform/Timers/ScheduledTimer.h"

#include <gtest/gtest.h>

#include <sys/eventfd.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace lumivale::testing {

// One loop under test, served on the test's thread.
class LoopUnderTest {
public:
    virtual ~LoopUnderTest() = default;
    virtual timers::EventLoop& loop() = 0;
    // Serves the loop until `done` holds, checked between its rounds.
    virtual void serveUntil(const std::function<bool()>& done) = 0;
    // Stops the loop for good; it serves nothing afterwards.
    virtual void stop() = 0;
};

namespace eventloopcontract {

// A descriptor that stays readable: every round of a level-triggered loop sees it.
inline UniqueFd alwaysReadable() { return UniqueFd(::eventfd(1, EFD_CLOEXEC | EFD_NONBLOCK)); }

// Counts the loop's rounds with a watch of its own on an always-readable descriptor, and serves
// the loop until `done` holds or a generous limit has passed (then the test fails instead of hanging).
class Harness {
public:
    explicit Harness(LoopUnderTest& underTest) : underTest_(underTest) {
        rounds_ = timers::DescriptorWatch::readable(underTest_.loop(), sentinelFd_.get(), [this] { ++round_; });
    }
    timers::EventLoop& loop() { return underTest_.loop(); }
    int round() const { return round_; }

    bool serveUntil(const std::function<bool()>& done) {
        bool gaveUp = false;
        const timers::ScheduledTimer limit(loop(), 30, [&gaveUp] { gaveUp = true; });
        underTest_.serveUntil([&] { return gaveUp || done(); });
        return done();
    }
    // A few more rounds in which every ready descriptor has had its turn.
    void serveRounds(int rounds) {
        const int until = round_ + rounds;
        EXPECT_TRUE(serveUntil([&] { return round_ >= until; }));
    }
    void stop() {
        rounds_.reset();
        underTest_.stop();
    }

private:
    LoopUnderTest& underTest_;
    UniqueFd sentinelFd_ = alwaysReadable();
    timers::DescriptorWatch rounds_;
    int round_ = 0;
};

inline void removedWatchIsNeverCalledAgain(LoopUnderTest& underTest) {
    Harness harness(underTest);
    const UniqueFd first = alwaysReadable(), second = alwaysReadable();
    int firstCalls = 0, secondCalls = 0;
    timers::DescriptorWatch firstWatch, secondWatch;
    // Both are ready in the same round: whichever runs first removes the other before its turn.
    firstWatch = timers::DescriptorWatch::readable(harness.loop(), first.get(), [&] {
        ++firstCalls;
        secondWatch.reset();
    });
    secondWatch = timers::DescriptorWatch::readable(harness.loop(), second.get(), [&] {
        ++secondCalls;
        firstWatch.reset();
    });
    harness.serveRounds(3);
    EXPECT_NE(firstCalls == 0, secondCalls == 0) << firstCalls << " and " << secondCalls;
    EXPECT_NE(firstWatch.isWatching(), secondWatch.isWatching());

    // Removed between rounds.
    firstWatch.reset();
    secondWatch.reset();
    const int calls = firstCalls + secondCalls;
    harness.serveRounds(3);
    EXPECT_EQ(firstCalls + secondCalls, calls);
}

inline void watchMayResetItselfFromItsOwnCallback(LoopUnderTest& underTest) {
    Harness harness(underTest);
    const UniqueFd fd = alwaysReadable();
    int calls = 0;
    timers::DescriptorWatch watch;
    watch = timers::DescriptorWatch::readable(harness.loop(), fd.get(), [&] {
        ++calls;
        watch.reset();
        watch.reset(); // twice is as harmless
    });
    harness.serveRounds(3);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(watch.isWatching());
}

inline void movingHandsTheWatchOn(LoopUnderTest& underTest) {
    Harness harness(underTest);
    const UniqueFd fd = alwaysReadable();
    int calls = 0;
    auto first = timers::DescriptorWatch::readable(harness.loop(), fd.get(), [&] { ++calls; });
    timers::DescriptorWatch second(std::move(first));
    first = timers::DescriptorWatch(); // the moved-from watch removes nothing as it goes
    EXPECT_FALSE(first.isWatching());
    EXPECT_TRUE(second.isWatching());
    EXPECT_TRUE(harness.serveUntil([&] { return calls > 0; }));

    timers::DescriptorWatch third;
    third = std::move(second);
    second.reset();
    const int before = calls;
    EXPECT_TRUE(harness.serveUntil([&] { return calls > before; })) << "the new owner still watches";

    third.reset();
    const int after = calls;
    harness.serveRounds(3);
    EXPECT_EQ(calls, after);
}

inline void watchesAndTimersMayOutliveTheLoopsRun(LoopUnderTest& underTest) {
    auto harness = std::make_unique<Harness>(underTest);
    const UniqueFd fd = alwaysReadable();
    int calls = 0;
    auto watch = timers::DescriptorWatch::readable(harness->loop(), fd.get(), [&] { ++calls; });
    timers::ScheduledTimer timer(harness->loop(), 3600, [] { ADD_FAILURE() << "fired after the loop stopped"; });
    EXPECT_TRUE(harness->serveUntil([&] { return calls > 0; }));
    harness->stop();
    harness.reset();
    watch.reset();
    timer.cancel();
}

inline void timersFireOnTheLoopEarliestFirst(LoopUnderTest& underTest) {
    Harness harness(underTest);
    std::vector<std::string> fired;
    std::thread::id firedOn;
    // Each deadline counts from its own schedule call, so the later ones are scheduled later.
    timers::ScheduledTimer cancelledByEarly;
    timers::ScheduledTimer early(harness.loop(), 0.001, [&] {
        fired.push_back("early");
        firedOn = std::this_thread::get_id();
        cancelledByEarly.cancel();
    });
    cancelledByEarly = timers::ScheduledTimer(harness.loop(), 0.01, [&] { fired.push_back("cancelled by early"); });
    timers::ScheduledTimer late(harness.loop(), 0.25, [&] { fired.push_back("late"); });
    timers::ScheduledTimer(harness.loop(), 0, [&] { fired.push_back("cancelled"); }).cancel();
    EXPECT_TRUE(harness.serveUntil([&] { return fired.size() >= 2; }));
    EXPECT_EQ(fired, (std::vector<std::string>{"early", "late"}));
    EXPECT_EQ(firedOn, std::this_thread::get_id());
}

} // namespace eventloopcontract

// Runs every case on a fresh loop that `make` gives.
inline void expectEventLoopContract(const std::function<std::unique_ptr<LoopUnderTest>()>& make) {
    using namespace eventloopcontract;
    const std::vector<std::pair<const char*, void (*)(LoopUnderTest&)>> cases = {
        {"a removed watch is never called again", &removedWatchIsNeverCalledAgain},
        {"a watch may reset itself from its own callback", &watchMayResetItselfFromItsOwnCallback},
        {"moving hands the watch on", &movingHandsTheWatchOn},
        {"watches and timers may outlive the loop's run", &watchesAndTimersMayOutliveTheLoopsRun},
        {"timers fire on the loop, earliest first", &timersFireOnTheLoopEarliestFirst},
    };
    for (const auto& [name, check] : cases) {
        SCOPED_TRACE(name);
        const auto underTest = make();
        check(*underTest);
    }
}

} // namespace lumivale::testing
