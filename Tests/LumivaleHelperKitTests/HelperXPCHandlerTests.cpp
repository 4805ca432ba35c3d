/*
 * Drives HelperXPCHandler by hand through two queues, to pin down where a request runs and where
 * its reply is sent. Apart from the version query, a call passes through the HelperRequestQueue to
 * the main loop, where the service acts on it, and its reply is then posted to the connection
 * loop. A test therefore makes its calls, drains mainLoop, drains connectionLoop and only then
 * looks at the collected replies; draining in the other order would leave the replies queued.
 */
#include "LumivaleHelperKit/HelperDaemon.h"
#include "LumivaleHelperKit/HelperXPCHandler.h"
#include "LumivaleHelperKitTests/FakePowerControl.h"
#include "Platform/SystemLog/CapturingLogSink.h"
#include "Platform/Timers/ExecutorGate.h"
#include "Platform/Timers/ManualTimerService.h"

#include <gtest/gtest.h>

#include <deque>

namespace lumivale {
namespace {

// Work posted to it runs only when the test says so; its timers are virtual and never come due.
class ManualEventLoop final : public timers::EventLoop {
public:
    void post(std::function<void()> work) override { queued.push_back(std::move(work)); }
    std::shared_ptr<timers::Executor> handle() override { return gate.handle(); }
    TimerID schedule(double seconds, std::function<void()> fire) override {
        return timers.schedule(seconds, std::move(fire));
    }
    void cancel(TimerID id) override { timers.cancel(id); }
    // Work posted during the drain runs too, because the queue is looked at again after each item.
    // Work that keeps posting itself would never let this return.
    void runAll() {
        while (runOne()) {
        }
    }
    bool runOne() {
        if (queued.empty()) return false;
        // The item leaves the queue before it runs, so work that posts more or calls runOne again
        // finds the next item at the front, not itself.
        auto work = std::move(queued.front());
        queued.pop_front();
        work();
        return true;
    }
    std::deque<std::function<void()>> queued;
    timers::ManualTimerService timers;
    // Declared last so that it is destroyed first, while the queue and the timers still exist.
    timers::ExecutorGate gate{*this};

private:
    // No descriptor is watched here: the callback is dropped and each reader gets the same ID 0.
    ReaderID addReader(int, std::function<void()>) override { return 0; }
    void removeReader(ReaderID) override {}
};

struct Replies {
    std::vector<std::pair<bool, std::optional<xpc::ErrorObject>>> success;
    // The callback keeps a pointer to this object, so the object must outlive the calls it is
    // handed to. Replies are stored in the order they are sent, which lets a test match them to
    // its requests by index.
    LumivaleHelperProtocol::SuccessReply collect() {
        return [this](bool ok, std::optional<xpc::ErrorObject> error) { success.emplace_back(ok, std::move(error)); };
    }
};

class HelperXPCHandlerTest : public ::testing::Test {
protected:
    // Members are built in the order they are declared, and the handler takes the service, peer,
    // queue and connection loop above it, so it has to come after them.
    testing::FakePowerControl power;
    // The clock stands still at 100 and pause returns at once, so no time passes for the service
    // between two calls of a test.
    HelperService service{power,
                          {.clock = [] { return MonotonicInstant{100}; },
                           .wallClock = [] { return Date{0}; },
                           .logSubsystem = "test.helper",
                           .pause = [](double) {},
                           .logSink = std::make_shared<CapturingLogSink>()}};
    ManualEventLoop mainLoop;
    ManualEventLoop connectionLoop;
    std::shared_ptr<HelperPeer> peer = std::make_shared<HelperPeer>(HelperPeer{.pid = 77, .uid = 1000});
    HelperRequestQueue requests{mainLoop};
    HelperXPCHandler handler{service, peer, requests, connectionLoop};
    Replies replies;
};

TEST_F(HelperXPCHandlerTest, AnswersTheVersionAtOnceAndEverythingElseFromTheMainLoop) {
    std::optional<std::int64_t> version;
    handler.protocolVersion([&](std::int64_t value) { version = value; });
    EXPECT_EQ(version, 4) << "answered without the main loop";

    handler.acquireLease("app", 90, "reason", replies.collect());
    EXPECT_TRUE(replies.success.empty());
    EXPECT_FALSE(power.setting.value_or(false)) << "nothing runs off the main loop";

    mainLoop.runAll();
    EXPECT_EQ(power.setting, true);
    EXPECT_TRUE(replies.success.empty()) << "the reply is sent from the connection thread";
    connectionLoop.runAll();
    ASSERT_EQ(replies.success.size(), 1u);
    EXPECT_TRUE(replies.success[0].first);
    EXPECT_FALSE(replies.success[0].second.has_value());
    ASSERT_EQ(service.engine().leases().leases().size(), 1u);
    // The lease belongs to the pid of the connection's peer, 77, and not to anything the caller
    // passed.
    EXPECT_EQ(service.engine().leases().leases()[0].owner, 77);
}

TEST_F(HelperXPCHandlerTest, RepliesWithTheServicesErrorAndTheStatusData) {
    handler.setEmergencyFloor(25, replies.collect());
    // No lease named "app" exists at this point, yet the release is expected to succeed.
    handler.releaseLease("app", true, replies.collect());
    std::optional<std::string> data;
    handler.status([&](std::optional<std::string> status, std::optional<xpc::ErrorObject>) { data = status; });
    mainLoop.runAll();
    connectionLoop.runAll();

    ASSERT_EQ(replies.success.size(), 2u);
    EXPECT_FALSE(replies.success[0].first);
    ASSERT_TRUE(replies.success[0].second.has_value());
    EXPECT_EQ(HelperError(*replies.success[0].second),
              HelperError(HelperErrorCode::invalidArgument, "Emergency floor outside 3...20"));
    EXPECT_TRUE(replies.success[1].first);
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(HelperStatus::decode(*data).protocolVersion, 4);
}

TEST_F(HelperXPCHandlerTest, TheRequestBudgetBelongsToTheConnection) {
    // The first 20 renewals use up the budget. The 20th, at index 19, still reaches the service
    // and fails only because no such lease exists; the 21st, at index 20, is turned away for its
    // rate.
    for (int i = 0; i < 21; ++i) handler.renewLease("app", 90, replies.collect());
    mainLoop.runAll();
    connectionLoop.runAll();
    ASSERT_EQ(replies.success.size(), 21u);
    EXPECT_EQ(HelperError(*replies.success[19].second).code(), HelperErrorCode::leaseUnknown);
    EXPECT_EQ(HelperError(*replies.success[20].second), HelperError(HelperErrorCode::tooManyClients, "Rate limited"));
}

// Queued as the transport lets one user queue them: a few requests in flight on each of many
// connections. Every request of either kind costs a power reading: renewals from that many
// connections stay within each connection's rate limit.
enum class Flood { status, renewals };

class HelperXPCHandlerFloodTest : public HelperXPCHandlerTest, public ::testing::WithParamInterface<Flood> {};

TEST_P(HelperXPCHandlerFloodTest, OneUsersFloodKeepsNoOtherUsersRequestWaiting) {
    std::vector<std::unique_ptr<HelperXPCHandler>> flooders;
    int answered = 0;
    for (int connection = 0; connection < 50; ++connection) {
        // The pids differ, 500 to 549, but the uid is the same, so the 50 connections count as one
        // user.
        auto peerOfFlood = std::make_shared<HelperPeer>(HelperPeer{.pid = 500 + connection, .uid = 1000});
        auto& flooder = flooders.emplace_back(
            std::make_unique<HelperXPCHandler>(service, std::move(peerOfFlood), requests, connectionLoop));
        for (std::size_t i = 0; i < xpc::XPCServerConnection::maxRequestsInFlight; ++i) {
            if (GetParam() == Flood::status)
                flooder->status([&](std::optional<std::string>, std::optional<xpc::ErrorObject>) { ++answered; });
            else flooder->renewLease("flood", 90, [&](bool, std::optional<xpc::ErrorObject>) { ++answered; });
        }
    }
    const int readingsBefore = power.snapshots;

    // Root's hold starts and ends, on two connections of one process, while the flood waits.
    HelperXPCHandler root{service, std::make_shared<HelperPeer>(HelperPeer{.pid = 1, .uid = 0}), requests,
                          connectionLoop};
    HelperXPCHandler rootAgain{service, std::make_shared<HelperPeer>(HelperPeer{.pid = 1, .uid = 0}), requests,
                               connectionLoop};
    Replies rootReplies;
    root.acquireLease("cli.1", 90, "hold", rootReplies.collect());
    rootAgain.releaseLease("cli.1", false, rootReplies.collect());
    // Running one item at a time stops right after the acquire has taken effect, so the count
    // below holds only the readings made up to then. An empty queue ends the loop too, so a lost
    // acquire fails the test instead of hanging it.
    while (!power.setting.value_or(false) && mainLoop.runOne()) {
    }
    EXPECT_EQ(power.setting, true);
    // In plain arrival order the flood's 400 requests, with a reading each, would come first.
    EXPECT_LE(power.snapshots - readingsBefore, 2) << "the acquire waited behind the flood";

    mainLoop.runAll();
    connectionLoop.runAll();
    ASSERT_EQ(rootReplies.success.size(), 2u);
    EXPECT_TRUE(rootReplies.success[0].first);
    EXPECT_TRUE(rootReplies.success[1].first);
    // A successful release reply alone would not prove the order, as releasing an unheld lease can
    // succeed as well. Had the release run first, the lease would still be here and the setting
    // still on.
    EXPECT_TRUE(service.engine().leases().leases().empty()) << "one user's requests keep their order";
    EXPECT_EQ(power.setting, false);
    // Being overtaken loses no request: 50 connections with 8 requests each give 400 answers.
    EXPECT_EQ(answered, 400);
}

INSTANTIATE_TEST_SUITE_P(Kinds, HelperXPCHandlerFloodTest, ::testing::Values(Flood::status, Flood::renewals),
                         [](const auto& kind) { return kind.param == Flood::status ? "Status" : "Renewals"; });

} // namespace
} // namespace lumivale
