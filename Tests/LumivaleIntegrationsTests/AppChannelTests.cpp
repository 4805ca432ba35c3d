#include "Support/TemporaryFolder.h"

#include "LumivaleIntegrations/AppChannel.h"
#include "LumivaleIntegrations/AppChannelListener.h"
#include "LumivaleXPC/LumivaleBuildConfig.h"
#include "Platform/DistributedNotifications/ChannelFolder.h"
#include "Platform/DistributedNotifications/DatagramNotificationCenter.h"
#include "Platform/DistributedNotifications/DatagramPoster.h"
#include "Platform/DistributedNotifications/InProcessNotificationCenter.h"
#include "Platform/DistributedNotifications/Notification.h"
#include "Platform/Timers/DeadlineScheduler.h"

#include <gtest/gtest.h>

namespace lumivale {
namespace {

using notifications::InProcessNotificationCenter;
using notifications::Notification;
using notifications::PostOutcome;
using timers::DeadlineScheduler;

const std::string bundleID = LumivaleBuildConfig::bundleID();

struct Received {
    std::vector<AgentEvent> events;
    int integrationChanges = 0;
    std::vector<std::string> commands;
};

class AppChannelListenerTest : public ::testing::Test {
protected:
    std::unique_ptr<AppChannelListener> makeListener(bool withCommands = true) {
        return std::make_unique<AppChannelListener>(
            center, scheduler, [this](const AgentEvent& event) { received.events.push_back(event); },
            [this] { ++received.integrationChanges; },
            withCommands ? AppChannelListener::CommandHandler(
                               [this](const std::string& url) { received.commands.push_back(url); })
                         : AppChannelListener::CommandHandler());
    }
    void advanceTo(double time) {
        now = time;
        scheduler.runDue();
    }

    double now = 1000;
    InProcessNotificationCenter center;
    DeadlineScheduler scheduler{[this] { return now; }};
    Received received;
};

TEST(AppChannel, NamesFollowTheBundleIdentifier) {
    EXPECT_EQ(AppChannel::integrationsChangedName(), bundleID + ".integrationsChanged");
    EXPECT_EQ(AppChannel::commandName(), bundleID + ".command");
    EXPECT_EQ(AgentEvent::notificationName(), bundleID + ".agentEvent");
}

TEST(AppChannel, PostsTheThreeNotifications) {
    InProcessNotificationCenter center;
    AppChannel::post(AgentEvent{"claude", "s1", AgentEventKind::working, "/p"}, center);
    AppChannel::post(AgentEvent{"codex", "s2", AgentEventKind::idle, std::nullopt}, center);
    AppChannel::postCommand("lumivale://on", center);
    AppChannel::postIntegrationsChanged(center);
    ASSERT_EQ(center.posted.size(), 4u);
    EXPECT_EQ(center.posted[0],
              (Notification{bundleID + ".agentEvent",
                            json::Value{{"agent", "claude"}, {"session", "s1"}, {"event", "working"}, {"cwd", "/p"}}}));
    EXPECT_EQ(center.posted[1].userInfo, (json::Value{{"agent", "codex"}, {"session", "s2"}, {"event", "idle"}}));
    EXPECT_EQ(center.posted[2], (Notification{bundleID + ".command", json::Value{{"url", "lumivale://on"}}}));
    EXPECT_EQ(center.posted[3], (Notification{bundleID + ".integrationsChanged", std::nullopt}));
}

TEST_F(AppChannelListenerTest, RegistersInOrderAndOnlyWithACommandHandlerForCommands) {
    {
        const auto listener = makeListener();
        EXPECT_EQ(center.observedNames(), (std::vector<std::string>{bundleID + ".command", bundleID + ".agentEvent",
                                                                    bundleID + ".integrationsChanged"}));
        EXPECT_EQ(listener->observations().size(), 3u);
    }
    EXPECT_EQ(center.observerCount(), 0u); // released with the listener
    const auto listener = makeListener(false);
    EXPECT_EQ(center.observedNames(),
              (std::vector<std::string>{bundleID + ".agentEvent", bundleID + ".integrationsChanged"}));
    AppChannel::postCommand("lumivale://on", center);
    EXPECT_TRUE(received.commands.empty());
}

TEST_F(AppChannelListenerTest, CoalescesIntegrationChangesForHalfASecond) {
    const auto listener = makeListener();
    AppChannel::postIntegrationsChanged(center);
    advanceTo(1000.1);
    AppChannel::postIntegrationsChanged(center);
    advanceTo(1000.2);
    AppChannel::postIntegrationsChanged(center);
    advanceTo(1000.49);
    EXPECT_EQ(received.integrationChanges, 0);
    EXPECT_TRUE(listener->integrationsChangePending());
    advanceTo(1000.5);
    EXPECT_EQ(received.integrationChanges, 1);
    EXPECT_FALSE(listener->integrationsChangePending());

    // A notice after the callback schedules a new one.
    AppChannel::postIntegrationsChanged(center);
    advanceTo(1001.0);
    EXPECT_EQ(received.integrationChanges, 2);
}

TEST_F(AppChannelListenerTest, InvalidateCancelsThePendingChangeAndSilencesEverything) {
    const auto listener = makeListener();
    AppChannel::postIntegrationsChanged(center);
    listener->invalidate();
    listener->invalidate();
    advanceTo(1001);
    AppChannel::postIntegrationsChanged(center);
    AppChannel::postCommand("lumivale://on", center);
    AppChannel::post(AgentEvent{"claude", "s1", AgentEventKind::working, std::nullopt}, center);
    advanceTo(1002);
    EXPECT_EQ(received.integrationChanges, 0);
    EXPECT_TRUE(received.commands.empty());
    EXPECT_TRUE(received.events.empty());
    EXPECT_EQ(scheduler.nextDeadline(), std::nullopt);
}

TEST_F(AppChannelListenerTest, PassesOnlyLumivaleCommandURLs) {
    const auto listener = makeListener();
    const std::string prefix = "lumivale://timer?x=";
    const std::string exactly200 = prefix + std::string(200 - prefix.size(), 'a');
    const struct {
        json::Value url;
        bool passed;
    } cases[] = {
        {"lumivale://on", true},
        {"lumivale:on", true},
        {"lumivale://timer?minutes=30", true},
        {exactly200, true},
        {exactly200 + "a", false},
        {"LUMIVALE://on", false},
        {"Lumivale://on", false},
        {"https://example.org", false},
        {"lumivale", false},
        {"://on", false},
        {"lumivale://o n", false},
        {"lumivale://on%zz", false},
        {"lumivale://on\n", false},
        {12, false},
        {json::Value::array({"lumivale://on"}), false},
    };
    for (const auto& c : cases) {
        received.commands.clear();
        center.post(Notification{AppChannel::commandName(), json::Value{{"url", c.url}}});
        EXPECT_EQ(received.commands.size(), c.passed ? 1u : 0u) << c.url.dump();
    }
    received.commands.clear();
    center.post(Notification{AppChannel::commandName(), std::nullopt});
    center.post(Notification{AppChannel::commandName(), json::Value{{"other", "lumivale://on"}}});
    EXPECT_TRUE(received.commands.empty());
}

TEST_F(AppChannelListenerTest, RebuildsAgentEventsAndIgnoresInvalidOnes) {
    const auto listener = makeListener();
    const auto name = AgentEvent::notificationName();
    center.post(Notification{name, json::Value{{"agent", "Claude"}, {"session", "s1"}, {"event", "working"}}});
    center.post(Notification{name, json::Value{{"agent", "claude"}, {"session", "s1"}, {"event", "thinking"}}});
    center.post(Notification{name, json::Value{{"agent", "claude"}, {"session", 5}, {"event", "idle"}}});
    center.post(Notification{name, std::nullopt});
    ASSERT_EQ(received.events.size(), 1u);
    EXPECT_EQ(received.events[0], (AgentEvent{"claude", "s1", AgentEventKind::working, std::nullopt}));
}

TEST(AppChannelEndToEnd, DeliversOverTheUsersPrivateSocket) {
    testing::TemporaryFolder runtime;
    const auto folder = notifications::channelFolder(runtime.path().string(), bundleID);
    ASSERT_TRUE(folder);

    // Before the application listens, posting returns at once.
    notifications::DatagramPoster poster(*folder);
    EXPECT_EQ(AppChannel::postIntegrationsChanged(poster), PostOutcome::noReceiver);

    notifications::DatagramNotificationCenter center(*folder);
    double now = 0;
    DeadlineScheduler scheduler([&] { return now; });
    Received received;
    AppChannelListener listener(
        center, scheduler, [&](const AgentEvent& event) { received.events.push_back(event); },
        [&] { ++received.integrationChanges; }, [&](const std::string& url) { received.commands.push_back(url); });

    EXPECT_EQ(AppChannel::post(AgentEvent{"gemini", "g-1", AgentEventKind::heartbeat, "/w"}, poster),
              PostOutcome::delivered);
    AppChannel::postCommand("lumivale://auto?state=on", poster);
    AppChannel::postIntegrationsChanged(poster);
    AppChannel::postIntegrationsChanged(poster);
    center.dispatchPending();
    now = 0.5;
    scheduler.runDue();

    EXPECT_EQ(received.events, (std::vector<AgentEvent>{{"gemini", "g-1", AgentEventKind::heartbeat, "/w"}}));
    EXPECT_EQ(received.commands, std::vector<std::string>{"lumivale://auto?state=on"});
    EXPECT_EQ(received.integrationChanges, 1);
}

} // namespace
} // namespace lumivale
