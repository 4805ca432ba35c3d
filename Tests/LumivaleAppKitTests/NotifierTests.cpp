#include "LumivaleAppKit/DesktopNotifications/UserNotificationNotifier.h"

#include <gtest/gtest.h>

#include <deque>

namespace lumivale {
namespace {

// Records every call and answers when the test says so.
class RecordingBus final : public DesktopNotificationBus {
public:
    bool send(const DesktopNotificationRequest& request, Reply reply) override {
        if (!connected) return false;
        sent.push_back(request);
        replies.push_back(std::move(reply));
        return true;
    }
    void answer(std::optional<std::uint32_t> id) {
        auto reply = std::move(replies.front());
        replies.pop_front();
        reply(id);
    }

    bool connected = true;
    std::vector<DesktopNotificationRequest> sent;
    std::deque<Reply> replies;
};

TEST(Notifier, TheSameIdentifierReplacesTheEarlierNotification) {
    auto bus = std::make_shared<RecordingBus>();
    UserNotificationNotifier notifier(bus, "org.example.App", "Example");
    EXPECT_TRUE(notifier.isAvailable());
    EXPECT_EQ(notifier.identifier("warning.thermalElevated"), "org.example.App.warning.thermalElevated");

    notifier.post("ended", "Session ended", "Timer elapsed");
    ASSERT_EQ(bus->sent.size(), 1u);
    EXPECT_EQ(bus->sent[0], (DesktopNotificationRequest{"Example", 0, "Session ended", "Timer elapsed",
                                                        "org.example.App", "message-new-instant"}));
    bus->answer(17);
    notifier.post("warning.endingSoon", "Ending soon", "");
    bus->answer(18);
    notifier.post("ended", "Session ended", "Stopped");
    bus->answer(19);
    ASSERT_EQ(bus->sent.size(), 3u);
    EXPECT_EQ(bus->sent[1].replacesID, 0u);
    EXPECT_EQ(bus->sent[2].replacesID, 17u);
    notifier.post("ended", "again", "");
    EXPECT_EQ(bus->sent[3].replacesID, 19u);
}

TEST(Notifier, PostsWhileACallIsOnItsWayWaitAndOnlyTheNewestFollows) {
    auto bus = std::make_shared<RecordingBus>();
    UserNotificationNotifier notifier(bus, "org.example.App", "Example");
    notifier.post("ended", "first", "");
    notifier.post("ended", "second", "");
    notifier.post("ended", "third", "");
    notifier.post("started.hook", "other", ""); // another identifier goes at once
    ASSERT_EQ(bus->sent.size(), 2u);
    bus->answer(5);
    ASSERT_EQ(bus->sent.size(), 3u);
    EXPECT_EQ(bus->sent[2].summary, "third");
    EXPECT_EQ(bus->sent[2].replacesID, 5u);
}

TEST(Notifier, WithoutABusOrServerNothingIsPostedAndNothingFails) {
    UserNotificationNotifier unavailable(nullptr, "org.example.App", "Example");
    EXPECT_FALSE(unavailable.isAvailable());
    unavailable.requestAuthorization();
    unavailable.post("ended", "t", "b");

    auto bus = std::make_shared<RecordingBus>();
    bus->connected = false;
    UserNotificationNotifier disconnected(bus, "org.example.App", "Example");
    disconnected.post("ended", "t", "b");
    bus->connected = true;
    disconnected.post("ended", "t", "b"); // not stuck waiting for a call that never went out
    EXPECT_EQ(bus->sent.size(), 1u);
    bus->answer(std::nullopt); // the server failed: the next one is new
    disconnected.post("ended", "t", "b");
    EXPECT_EQ(bus->sent.back().replacesID, 0u);
}

TEST(Notifier, AnAnswerAfterTheNotifierIsGoneDoesNothing) {
    auto bus = std::make_shared<RecordingBus>();
    {
        UserNotificationNotifier notifier(bus, "org.example.App", "Example");
        notifier.post("ended", "t", "b");
        notifier.post("ended", "t2", "b");
    }
    bus->answer(3);
    EXPECT_EQ(bus->sent.size(), 1u);
}

} // namespace
} // namespace lumivale
