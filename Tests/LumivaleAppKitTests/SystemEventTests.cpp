/*
 * Tests the path from a system event to the app's callback in two halves. Hand-fired feeds drive
 * the observer, which gathers a burst of events into one call on a manually advanced timer. The
 * power and thermal feeds are then tested alone, from an in-memory source and a socket pair, for
 * which events they pass on. In both halves stopping is final: nothing may be reported after it.
 */
#include "LumivaleAppKit/SystemEvents/PowerEventFeed.h"
#include "LumivaleAppKit/SystemEvents/SystemEventObserver.h"
#include "LumivaleAppKit/SystemEvents/ThermalUeventFeed.h"
#include "Platform/PowerManagement/InMemoryPowerEventSource.h"
#include "Platform/SystemLog/CapturingLogSink.h"
#include "Platform/Timers/ManualTimerService.h"
#include "Platform/Timers/PollEventLoop.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <map>

namespace lumivale {
namespace {

// A feed the test fires by hand. It counts its stops in an int owned by the test, because the
// observer owns the feed and may destroy it before the count is read. Firing before start or after
// stop does nothing.
class HandFeed final : public SystemEventFeed {
public:
    explicit HandFeed(int* stops) : stops_(stops) {}
    void start(Changed changed) override { changed_ = std::move(changed); }
    void stop() override {
        ++*stops_;
        changed_ = nullptr;
    }
    void fire(const std::string& what) {
        if (changed_) changed_(what);
    }
    Changed changed_;

private:
    int* stops_;
};

// `first` and `second` point into feeds the observer owns, so they must not be used once it is
// gone. `observer` is declared last and is therefore destroyed first, while the timers and the
// counters its feeds and callback write to still exist.
struct ObserverFixture {
    ObserverFixture() {
        auto one = std::make_unique<HandFeed>(&stops);
        auto two = std::make_unique<HandFeed>(&stops);
        first = one.get();
        second = two.get();
        // Filled by push_back because an initializer list would have to copy the unique_ptrs.
        std::vector<std::unique_ptr<SystemEventFeed>> feeds;
        feeds.push_back(std::move(one));
        feeds.push_back(std::move(two));
        observer = std::make_unique<SystemEventObserver>(
            timers, std::move(feeds), [this] { ++calls; }, std::make_shared<CapturingLogSink>());
    }
    timers::ManualTimerService timers;
    int stops = 0;
    int calls = 0;
    HandFeed* first = nullptr;
    HandFeed* second = nullptr;
    std::unique_ptr<SystemEventObserver> observer;
};

TEST(SystemEventObserver, EventsWithinTheWindowMakeOneCall) {
    ObserverFixture f;
    f.first->fire("wake");
    f.second->fire("screen added");
    f.first->fire("power supply");
    // Nothing runs at the moment of the event; the call waits for the window to pass.
    EXPECT_EQ(f.calls, 0);
    f.timers.advance(SystemEventObserver::coalescingWindow);
    EXPECT_EQ(f.calls, 1);
    f.second->fire("power profile"); // a later event: a call of its own
    f.timers.advance(1);
    EXPECT_EQ(f.calls, 2);
    f.timers.advance(10);
    // No further event came, so a longer wait must not repeat the call.
    EXPECT_EQ(f.calls, 2);
}

TEST(SystemEventObserver, NothingCallsAfterInvalidate) {
    ObserverFixture f;
    f.first->fire("wake"); // waiting in the window
    f.observer->invalidate();
    f.observer->invalidate();
    // Two feeds stopped once each, although invalidate ran twice.
    EXPECT_EQ(f.stops, 2);
    f.timers.advance(10);
    EXPECT_EQ(f.calls, 0);
    f.observer.reset(); // discarding an invalidated observer stops nothing twice
    EXPECT_EQ(f.stops, 2);
}

TEST(PowerEventFeed, WakePowerAndLidCountButNotTheApproachOfSleep) {
    auto source = std::make_unique<InMemoryPowerEventSource>();
    // Taken before the move; valid as long as the feed keeps the source.
    auto* events = source.get();
    timers::PollEventLoop loop;
    PowerEventFeed feed(std::move(source), loop);
    std::vector<std::string> seen;
    feed.start([&](const std::string& what) { seen.push_back(what); });
    events->post({PowerEventKind::willSleep, "PrepareForSleep"});
    events->post({PowerEventKind::didWake, "PrepareForSleep"});
    events->post({PowerEventKind::powerSourceChanged, "uevent power_supply/AC"});
    events->post({PowerEventKind::lidChanged, "LidClosed"});
    events->post({PowerEventKind::goingDown, "PrepareForShutdown"});
    // Of five events three pass. The sleep and wake events carry the same text, so the choice must
    // rest on the kind.
    EXPECT_EQ(seen, (std::vector<std::string>{"PrepareForSleep", "uevent power_supply/AC", "LidClosed"}));
    feed.stop();
    EXPECT_FALSE(events->isStarted());
}

TEST(ThermalUeventFeed, ReadsThermalUeventsOnly) {
    using namespace std::string_literals;
    // A uevent is a header followed by NUL-separated fields, hence the `s` literals: a plain C
    // string would end at the first NUL. The expected value is the path after the `@`, given only
    // if a field is exactly SUBSYSTEM=thermal, so `thermalx` fails.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"change@/devices/virtual/thermal/thermal_zone0\0ACTION=change\0SUBSYSTEM=thermal\0"s,
         "/devices/virtual/thermal/thermal_zone0"},
        {"change@/devices/LNXSYSTM:00/ACPI0003:00/power_supply/AC\0SUBSYSTEM=power_supply\0"s, std::nullopt},
        {"libudev\0SUBSYSTEM=thermal\0"s, std::nullopt},
        {"change@/x\0SUBSYSTEM=thermalx\0"s, std::nullopt},
        {""s, std::nullopt},
    };
    for (const auto& [datagram, expected] : cases)
        EXPECT_EQ(ThermalUeventFeed::thermalEvent(datagram), expected) << datagram;

    int pair[2];
    // Datagram sockets keep message boundaries, so each send arrives as one event, and the empty
    // case as a datagram of length 0.
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, pair), 0);
    UniqueFd sender{pair[1]};
    timers::PollEventLoop loop;
    ThermalUeventFeed feed(UniqueFd{pair[0]}, loop);
    std::vector<std::string> seen;
    feed.start([&](const std::string& what) { seen.push_back(what); });
    for (const auto& [datagram, expected] : cases)
        ASSERT_EQ(::send(sender.get(), datagram.data(), datagram.size(), 0), static_cast<ssize_t>(datagram.size()));
    // One round of the loop: its readers run before the work posted in it.
    const auto serveOneRound = [&loop] {
        bool served = false;
        loop.post([&served] { served = true; });
        loop.runUntil([&served] { return served; });
    };
    serveOneRound();
    EXPECT_EQ(seen, (std::vector<std::string>{"uevent /devices/virtual/thermal/thermal_zone0"}));
    feed.stop();
    const auto again = cases[0].first;
    ::send(sender.get(), again.data(), again.size(), 0);
    serveOneRound();
    // Still the one event from before the stop.
    EXPECT_EQ(seen.size(), 1u);
}

} // namespace
} // namespace lumivale
