#include "Platform/Observation/ObserverList.h"
#include "Platform/Timers/ManualTimerService.h"
#include "Platform/Timers/ScheduledTimer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumivale {
namespace {

// The rule of a round: observers registered when it begins are called in order, except one
// removed meanwhile; one added meanwhile waits for the next round; each runs from a copy.
TEST(ObserverList, ARoundCallsTheObserversRegisteredAtItsStartThatAreStillRegistered) {
    ObserverList<std::function<void(int)>> list;
    std::vector<std::string> calls;
    std::vector<Observation> added;
    Observation second, self;
    const auto first = list.add([&](int round) {
        calls.push_back("first" + std::to_string(round));
        second.reset();
        if (added.empty()) added.push_back(list.add([&](int r) { calls.push_back("added" + std::to_string(r)); }));
    });
    second = list.add([&](int) { calls.push_back("second"); });
    auto owned = std::make_shared<std::string>("self");
    self = list.add([&, owned](int round) {
        self.reset();
        calls.push_back(*owned + std::to_string(round)); // its captures are still alive
    });
    owned.reset();

    list.notify(1);
    list.notify(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"first1", "self1", "first2", "added2"}));
    EXPECT_EQ(list.size(), 2u);
}

TEST(Observation, EndsWithItsHandleMovesOnAndOutlivesItsList) {
    auto list = std::make_unique<ObserverList<std::function<void()>>>();
    int calls = 0;
    Observation kept;
    {
        auto observation = list->add([&] { ++calls; });
        kept = std::move(observation); // the moved-from handle ends nothing
    }
    list->notify();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(kept.isActive());
    {
        const auto dropped = list->add([&] { calls += 100; });
    }
    list->notify();
    EXPECT_EQ(calls, 2);
    list.reset();
    kept.reset(); // its list has gone: nothing to remove, nothing to crash
    EXPECT_FALSE(kept.isActive());
}

TEST(ScheduledTimer, IsCancelledWhenItsHandleGoesOrIsReplaced) {
    timers::ManualTimerService service;
    std::vector<std::string> fired;
    {
        const timers::ScheduledTimer dropped(service, 1, [&] { fired.push_back("dropped"); });
    }
    timers::ScheduledTimer replaced(service, 1, [&] { fired.push_back("replaced"); });
    replaced = timers::ScheduledTimer(service, 2, [&] { fired.push_back("replacement"); });
    timers::ScheduledTimer moved(service, 3, [&] { fired.push_back("moved"); });
    const auto kept = std::move(moved);
    std::optional<timers::ScheduledTimer> resetsItself;
    resetsItself.emplace(service, 4, [&] {
        resetsItself.reset(); // from inside its own call: harmless
        fired.push_back("resetsItself");
    });
    service.advance(10);
    EXPECT_EQ(fired, (std::vector<std::string>{"replacement", "moved", "resetsItself"}));
    EXPECT_EQ(service.scheduledCount(), 0u);
}

} // namespace
} // namespace lumivale
