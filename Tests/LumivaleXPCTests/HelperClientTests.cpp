#include "FakeHelper.h"
#include "LumivaleXPC/HelperWire.h"
#include "LumivaleXPC/LumivaleXPCConstants.h"
#include "Platform/CodeSigning/ExecutableIdentityVerifier.h"
#include "Platform/CodeSigning/TrustedOwnerVerifier.h"
#include "Platform/Timers/ManualTimerService.h"
#include "Platform/Timers/PollEventLoop.h"
#include "Platform/XPC/SeqPacketSocket.h"
#include "Platform/XPC/XPCMessage.h"
#include "Support/Eventually.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cstring>
#include <thread>

namespace lumivale {
namespace {

using testing::FakeHelper;
using testing::makeClient;
using testing::outcome;
using Calls = std::vector<std::string>;

HelperResult<void> acquire(HelperClient& client) {
    return outcome<void>([&](auto done) { client.acquireLease("app", 90, "app: timer", done); });
}
HelperResult<void> renew(HelperClient& client) {
    return outcome<void>([&](auto done) { client.renewLease("app", 90, done); });
}
HelperResult<void> release(HelperClient& client) {
    return outcome<void>([&](auto done) { client.releaseLease("app", true, true, done); });
}
HelperResult<HelperStatus> status(HelperClient& client) {
    return outcome<HelperStatus>([&](auto done) { client.status(done); });
}
HelperResult<void> floor(HelperClient& client, std::int64_t percent) {
    return outcome<void>([&](auto done) { client.setEmergencyFloor(percent, done); });
}

std::optional<HelperClientEvent> nextEvent(HelperClient& client) {
    testing::Delivery<std::optional<HelperClientEvent>> delivered;
    client.events()->next([&](std::optional<HelperClientEvent> event) { delivered.deliver(event); });
    return delivered.wait();
}

TEST(HelperClient, ChecksTheVersionOncePerConnection) {
    FakeHelper fake;
    auto client = makeClient(fake.socketPath);
    EXPECT_TRUE(acquire(*client).ok());
    EXPECT_TRUE(renew(*client).ok());
    EXPECT_TRUE(release(*client).ok());
    EXPECT_TRUE(outcome<void>([&](auto done) { client->sleepNow(done); }).ok());
    EXPECT_EQ(fake.helper->calls(), (Calls{"protocolVersion", "acquire app 90.0 app: timer", "renew app 90.0",
                                           "release app true display=true", "sleepNow"}));
    EXPECT_EQ(fake.connectionAttempts(), 1);
    // The explicit version query is always sent and never cached.
    EXPECT_EQ(outcome<std::int64_t>([&](auto done) { client->protocolVersion(done); }).value(), 4);
    EXPECT_EQ(fake.helper->calls().back(), "protocolVersion");
}

TEST(HelperClient, AVersionThreeHelperGetsTheOlderRelease) {
    FakeHelper fake;
    fake.helper->version = 3;
    auto client = makeClient(fake.socketPath);
    EXPECT_TRUE(acquire(*client).ok());
    EXPECT_TRUE(release(*client).ok());
    EXPECT_TRUE(status(*client).ok());
    EXPECT_TRUE(floor(*client, 10).ok());
    EXPECT_EQ(fake.helper->calls(),
              (Calls{"protocolVersion", "acquire app 90.0 app: timer", "release app true", "status", "floor 10"}));
}

TEST(HelperClient, AnIncompatibleHelperIsAskedAgainOnEveryRequest) {
    for (const std::int64_t version : {2, 5}) {
        FakeHelper fake;
        fake.helper->version = version;
        auto client = makeClient(fake.socketPath);
        const HelperError expected(HelperErrorCode::versionMismatch,
                                   "Helper protocol " + std::to_string(version) + ", client 4");
        EXPECT_EQ(acquire(*client).error(), expected);
        EXPECT_EQ(status(*client).error(), expected);
        EXPECT_EQ(release(*client).error(), expected);
        EXPECT_EQ(fake.helper->calls(), (Calls{"protocolVersion", "protocolVersion", "protocolVersion"}));
        EXPECT_EQ(fake.connectionAttempts(), 1); // a mismatch does not drop the connection
    }
}

TEST(HelperClient, TimesOutAndIgnoresTheLateReply) {
    FakeHelper fake;
    fake.helper->holdAcquire = true;
    auto timers = std::make_shared<timers::ManualTimerService>();
    auto client = makeClient(fake.socketPath, timers);
    std::atomic<int> completions{0};
    testing::Delivery<HelperResult<void>> timedOut;
    client->acquireLease("app", 90, "app: timer", [&](HelperResult<void> result) {
        ++completions;
        timedOut.deliver(std::move(result));
    });
    fake.helper->waitForCalls(2); // the version query and the held acquire
    timers->advance(4.9);
    EXPECT_EQ(completions, 0);
    timers->advance(0.1);
    EXPECT_EQ(timedOut.wait().error(), HelperError(HelperErrorCode::timeout, "No reply within 5.0 s"));

    // The helper answers after all; the caller already has its outcome.
    fake.helper->holdAcquire = false;
    fake.onHelperThread([&] { fake.helper->heldAcquires.at(0)(true, std::nullopt); });
    EXPECT_TRUE(renew(*client).ok()); // same connection: its reply comes after the late one
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(fake.connectionAttempts(), 1);
    EXPECT_EQ(timers->scheduledCount(), 0u); // answered requests leave no time-out behind
}

TEST(HelperClient, TimeOutTextIsTheShortestDecimal) {
    FakeHelper fake;
    fake.helper->holdAcquire = true;
    auto timers = std::make_shared<timers::ManualTimerService>();
    HelperClient::Environment environment;
    environment.socketPath = fake.socketPath;
    environment.peerVerifier = std::make_shared<codesign::TrustedOwnerVerifier>(::geteuid());
    environment.timers = timers;
    HelperClient client(0.25, false, "org.lumivale.Lumivale.helper", environment);
    testing::Delivery<HelperResult<void>> timedOut;
    client.acquireLease("app", 90, "r", [&](HelperResult<void> result) { timedOut.deliver(std::move(result)); });
    fake.helper->waitForCalls(2);
    timers->advance(0.25);
    EXPECT_EQ(timedOut.wait().error().message(), "No reply within 0.25 s");
}

TEST(HelperClient, ALostConnectionGivesOneEventAndANewGeneration) {
    FakeHelper fake;
    auto client = makeClient(fake.socketPath);
    ASSERT_TRUE(acquire(*client).ok());
    fake.dropConnections();
    EXPECT_EQ(nextEvent(*client), HelperClientEvent::interrupted);
    EXPECT_TRUE(status(*client).ok());
    EXPECT_EQ(fake.connectionAttempts(), 2);
    EXPECT_EQ(fake.helper->calls(),
              (Calls{"protocolVersion", "acquire app 90.0 app: timer", "protocolVersion", "status"}));
    EXPECT_FALSE(client->events()->tryNext()); // the dropped connection's own invalidation is not reported
}

TEST(HelperClient, InvalidateReconnectsWithoutAnEvent) {
    FakeHelper fake;
    auto client = makeClient(fake.socketPath);
    ASSERT_TRUE(acquire(*client).ok());
    client->invalidate();
    ASSERT_TRUE(renew(*client).ok());
    EXPECT_EQ(fake.connectionAttempts(), 2);
    EXPECT_EQ(fake.helper->calls(),
              (Calls{"protocolVersion", "acquire app 90.0 app: timer", "protocolVersion", "renew app 90.0"}));
    EXPECT_FALSE(client->events()->tryNext());
}

TEST(HelperClient, ConnectionsThatCannotBeMadeFailAndInvalidate) {
    struct Case {
        std::string name;
        bool helperRefusesClient;
        bool clientRefusesHelper;
        bool noHelper;
        HelperErrorCode expected;
    };
    // A helper that runs and refuses this program says so; every other failure is a failed connection.
    const Case cases[] = {
        {"the helper refuses the client", true, false, false, HelperErrorCode::clientRefused},
        {"the helper does not run as the trusted user", false, true, false, HelperErrorCode::connectionFailed},
        {"no helper", false, false, true, HelperErrorCode::connectionFailed},
    };
    for (const auto& c : cases) {
        FakeHelper fake(c.helperRefusesClient ? std::make_shared<codesign::StaticPeerVerifier>(
                                                    codesign::StaticPeerVerifier::rejectingAll("not our app"))
                                              : nullptr);
        auto client = makeClient(
            c.noHelper ? fake.folder / "none.sock" : fake.socketPath, nullptr,
            c.clientRefusesHelper ? std::make_shared<codesign::TrustedOwnerVerifier>(::geteuid() + 1) : nullptr);
        const auto result = acquire(*client);
        ASSERT_FALSE(result.ok()) << c.name;
        EXPECT_EQ(result.error().code(), c.expected) << c.name;
        EXPECT_TRUE(result.error().message()) << c.name;
        EXPECT_EQ(nextEvent(*client), HelperClientEvent::invalidated) << c.name;
        EXPECT_TRUE(fake.helper->calls().empty()) << c.name;
        // Each request tries afresh and fails the same way.
        EXPECT_EQ(renew(*client).error().code(), c.expected) << c.name;
        EXPECT_EQ(nextEvent(*client), HelperClientEvent::invalidated) << c.name;
    }
}

TEST(HelperClient, TheHelperChecksTheClientsExecutable) {
    // The development requirement names the application; map it to this test program, or elsewhere.
    for (const bool isTheApp : {true, false}) {
        codesign::SigningIdentities identities;
        identities.executables.emplace(LumivaleXPCConstants::appBundleID(),
                                       isTheApp ? std::filesystem::read_symlink("/proc/self/exe")
                                                : std::filesystem::path("/bin/sh"));
        identities.trustedOwner = ::geteuid();
        FakeHelper fake(std::make_shared<codesign::ExecutableIdentityVerifier>(identities));
        auto client = makeClient(fake.socketPath);
        const auto result = acquire(*client);
        EXPECT_EQ(result.ok(), isTheApp);
        if (!isTheApp) {
            EXPECT_EQ(nextEvent(*client), HelperClientEvent::invalidated);
        }
    }
}

TEST(HelperClient, EmergencyFloorOutsideTheRangeFailsBeforeConnecting) {
    FakeHelper fake;
    auto client = makeClient(fake.socketPath);
    EXPECT_EQ(floor(*client, 2).error(),
              HelperError(HelperErrorCode::invalidArgument, "Emergency floor 2 outside 3...20"));
    EXPECT_EQ(floor(*client, 21).error(),
              HelperError(HelperErrorCode::invalidArgument, "Emergency floor 21 outside 3...20"));
    EXPECT_EQ(fake.connectionAttempts(), 0);
    EXPECT_TRUE(floor(*client, 3).ok());
    EXPECT_TRUE(floor(*client, 20).ok());
    EXPECT_EQ(fake.helper->calls(), (Calls{"protocolVersion", "floor 3", "floor 20"}));
}

TEST(HelperClient, ArgumentsThatCannotBeSentFailLocally) {
    FakeHelper fake;
    auto client = makeClient(fake.socketPath);
    const auto notFinite = outcome<void>([&](auto done) { client->renewLease("app", std::nan(""), done); });
    EXPECT_EQ(notFinite.error().code(), HelperErrorCode::invalidArgument);
    const auto oversize =
        outcome<void>([&](auto done) { client->acquireLease("app", 90, std::string(70'000, 'r'), done); });
    EXPECT_EQ(oversize.error().code(), HelperErrorCode::invalidArgument);
    EXPECT_TRUE(acquire(*client).ok()); // the connection is unharmed
}

TEST(HelperClient, HelperRefusalsAndStatusReplies) {
    FakeHelper fake;
    auto client = makeClient(fake.socketPath);
    fake.helper->renewRefusal = HelperError(HelperErrorCode::leaseUnknown, "No lease for app");
    EXPECT_EQ(renew(*client).error(), HelperError(HelperErrorCode::leaseUnknown, "No lease for app"));

    HelperStatus sent;
    sent.helperVersion = "1.0.0";
    sent.protocolVersion = 4;
    sent.leases = {{"app", "app: timer", Date{1767225690.5}, 4711}};
    sent.lidClosed = true;
    sent.emergencyFloorPercent = 8;
    using DataReply = LumivaleHelperProtocol::DataReply;
    struct Case {
        std::function<void(const DataReply&)> answer;
        std::optional<HelperError> expected; // none: the status decodes to `sent`
    };
    const Case cases[] = {
        {[&](const DataReply& reply) { reply(sent.encoded(), std::nullopt); }, std::nullopt},
        {[](const DataReply& reply) {
             reply(std::nullopt, HelperError(HelperErrorCode::internalError, "Status encoding failed").errorObject());
         },
         HelperError(HelperErrorCode::internalError, "Status encoding failed")},
        {[](const DataReply& reply) { reply(std::nullopt, std::nullopt); },
         HelperError(HelperErrorCode::internalError, "Empty status reply")},
        // A failure with data still fails.
        {[&](const DataReply& reply) {
             reply(sent.encoded(), HelperError(HelperErrorCode::verifyFailed).errorObject());
         },
         HelperError(HelperErrorCode::verifyFailed)},
    };
    for (const auto& c : cases) {
        fake.onHelperThread([&] { fake.helper->statusAnswer = c.answer; });
        const auto result = status(*client);
        if (c.expected) EXPECT_EQ(result.error(), *c.expected);
        else EXPECT_EQ(result.value(), sent);
    }
    fake.onHelperThread([&] { fake.helper->statusAnswer = [](const DataReply& reply) { reply("{}", std::nullopt); }; });
    const auto malformed = status(*client);
    EXPECT_EQ(malformed.error().code(), HelperErrorCode::internalError);
    EXPECT_EQ(malformed.error().message()->rfind("Malformed HelperStatus: ", 0), 0u);
    EXPECT_EQ(fake.connectionAttempts(), 1);
}

TEST(HelperClient, DestructionCompletesOpenRequests) {
    FakeHelper fake;
    fake.helper->holdAcquire = true;
    auto client = makeClient(fake.socketPath);
    testing::Delivery<HelperResult<void>> open;
    client->acquireLease("app", 90, "r", [&](HelperResult<void> result) { open.deliver(std::move(result)); });
    fake.helper->waitForCalls(2);
    const auto events = client->events();
    client.reset();
    EXPECT_EQ(open.wait().error(), HelperError(HelperErrorCode::connectionFailed, "The helper client was shut down"));
    EXPECT_TRUE(events->isFinished());
}

TEST(HelperClient, OnAGivenLoopRunsOnItsThreadAndFailsWhatIsStillPostedWhenDestroyed) {
    FakeHelper fake;
    timers::PollEventLoop loop;
    HelperClient::Environment environment;
    environment.socketPath = fake.socketPath;
    environment.peerVerifier = std::make_shared<codesign::TrustedOwnerVerifier>(::geteuid());
    environment.loop = loop;
    auto client = std::make_unique<HelperClient>(5.0, false, "org.lumivale.Lumivale.helper", environment);

    std::optional<HelperResult<void>> acquired;
    std::thread::id completedOn;
    client->acquireLease("app", 90, "r", [&](HelperResult<void> result) {
        acquired = std::move(result);
        completedOn = std::this_thread::get_id();
    });
    loop.runUntil([&] { return acquired.has_value(); });
    EXPECT_TRUE(acquired->ok());
    EXPECT_EQ(completedOn, std::this_thread::get_id());
    EXPECT_EQ(fake.helper->calls(), (Calls{"protocolVersion", "acquire app 90.0 r"}));

    // Posted, not yet run, when the client goes: it fails instead of waiting for good.
    std::optional<HelperResult<void>> late;
    client->renewLease("app", 90, [&](HelperResult<void> result) { late = std::move(result); });
    const auto events = client->events();
    client.reset();
    loop.runUntil([&] { return late.has_value(); });
    EXPECT_EQ(late->error(), HelperError(HelperErrorCode::connectionFailed, "The helper client was shut down"));
    EXPECT_TRUE(events->isFinished());
}

// A helper that speaks raw packets, to send what a real helper never would. `backlog` is its
// listen(2) backlog: with 0, one connection waiting to be accepted fills its queue.
class RawHelper {
public:
    explicit RawHelper(const std::filesystem::path& path, int backlog = 4)
        : listener_(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, path.c_str());
        if (::bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_.get(), backlog) != 0)
            throw std::runtime_error("cannot listen");
    }
    void accept() {
        pollfd ready{listener_.get(), POLLIN, 0};
        if (::poll(&ready, 1, 10'000) != 1) throw std::runtime_error("no client");
        peer_ = UniqueFd(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        timeval limit{10, 0};
        ::setsockopt(peer_.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        send(std::string(xpc::acceptedPacket));
    }
    void send(const std::string& packet) { ::send(peer_.get(), packet.data(), packet.size(), MSG_NOSIGNAL); }
    xpc::RequestEnvelope receive() {
        std::vector<char> buffer(xpc::maxPacketSize);
        const ssize_t received = ::recv(peer_.get(), buffer.data(), buffer.size(), 0);
        if (received <= 0) throw std::runtime_error("no request");
        return xpc::decodeRequest(std::string_view(buffer.data(), static_cast<std::size_t>(received)));
    }
    // Answers the version query that opens every connection.
    void answerVersion() {
        const auto request = receive();
        send(xpc::encodeReply(request.id, HelperWire::encodeVersionReply(4)));
    }

private:
    UniqueFd listener_;
    UniqueFd peer_;
};

TEST(HelperClient, ConnectsAgainWhileTheHelpersQueueIsFull) {
    for (const bool acceptsAfterAMoment : {true, false}) {
        const std::string name = acceptsAfterAMoment ? "accepts after a moment" : "never accepts";
        testing::TemporaryFolder folder;
        const auto path = folder / "helper.sock";
        RawHelper raw(path, 0);
        const auto waiting = xpc::connectSeqPacket(path);
        ASSERT_TRUE(waiting.ok());
        ASSERT_EQ(xpc::connectSeqPacket(path).error().code, EAGAIN) << "the helper's queue is full";

        auto timers = std::make_shared<timers::ManualTimerService>();
        auto client = makeClient(path, timers);
        std::atomic<bool> done{false};
        testing::Delivery<HelperResult<void>> result;
        client->acquireLease("app", 90, "r", [&](HelperResult<void> outcome) {
            done = true;
            result.deliver(std::move(outcome));
        });
        // An attempt that found the queue full schedules the next beside the request's time-out.
        const auto nextAttemptScheduled = [&] {
            return testing::eventually([&] { return timers->scheduledCount() == 2 || done; });
        };
        // Three attempts find the queue full.
        for (int attempt = 1;; ++attempt) {
            ASSERT_TRUE(nextAttemptScheduled()) << name;
            ASSERT_FALSE(done) << name << ": gave up after attempt " << attempt << ": "
                               << result.wait().error().message().value_or("");
            if (attempt == 3) break;
            timers->advance(0.1); // the longest pause
        }
        if (acceptsAfterAMoment) {
            raw.accept(); // the connection that was waiting
            timers->advance(0.1);
            raw.accept();
            raw.answerVersion();
            const auto request = raw.receive();
            EXPECT_EQ(request.method, HelperWire::selector(HelperMethod::acquireLease)) << name;
            raw.send(xpc::encodeReply(request.id, HelperWire::encodeSuccessReply(true, std::nullopt)));
            EXPECT_TRUE(result.wait().ok()) << name;
        } else {
            while (!done) {
                timers->advance(0.1);
                ASSERT_TRUE(nextAttemptScheduled()) << name;
            }
            EXPECT_EQ(result.wait().error(),
                      HelperError(xpc::ErrorObject{std::string(xpc::platformErrorDomain), xpc::connectionInvalid,
                                                   "Cannot connect to " + path.string() +
                                                       ": Resource temporarily unavailable"}))
                << name;
            EXPECT_LT(timers->now(), 5.0) << name << ": the failed connect comes back before the time-out";
            EXPECT_EQ(nextEvent(*client), HelperClientEvent::invalidated) << name;
        }
    }
}

TEST(HelperClient, BrokenRepliesAreErrorsNotCrashes) {
    struct Case {
        std::string name;
        std::function<std::string(std::uint64_t id)> reply;
        bool connectionSurvives;
    };
    const Case cases[] = {
        {"not JSON", [](std::uint64_t) { return std::string("{\"id\":"); }, false},
        {"oversize", [](std::uint64_t) { return std::string(xpc::maxPacketSize + 1, ' '); }, false},
        {"no id", [](std::uint64_t) { return std::string(R"({"reply":{"ok":true}})"); }, false},
        {"ok is not a flag",
         [](std::uint64_t id) {
             return xpc::encodeReply(id, json::Value{{"ok", "yes"}});
         },
         true},
        {"error of the wrong shape",
         [](std::uint64_t id) {
             return xpc::encodeReply(id, json::Value{{"ok", false}, {"error", "bad"}});
         },
         true},
    };
    for (const auto& c : cases) {
        testing::TemporaryFolder folder;
        RawHelper raw(folder / "helper.sock");
        auto client = makeClient(folder / "helper.sock");
        testing::Delivery<HelperResult<void>> result;
        client->acquireLease("app", 90, "r", [&](HelperResult<void> outcome) { result.deliver(std::move(outcome)); });
        raw.accept();
        raw.answerVersion();
        raw.send(c.reply(raw.receive().id));
        const auto error = result.wait().error();
        EXPECT_EQ(error.code(), HelperErrorCode::connectionFailed) << c.name;
        EXPECT_NE(error.message().value_or("").find("Invalid reply"), std::string::npos)
            << c.name << ": " << error.message().value_or("");
        if (c.connectionSurvives) {
            // The next request goes out on the same connection, without another version query.
            testing::Delivery<HelperResult<void>> next;
            client->renewLease("app", 90, [&](HelperResult<void> outcome) { next.deliver(std::move(outcome)); });
            const auto request = raw.receive();
            EXPECT_EQ(request.method, HelperWire::selector(HelperMethod::renewLease)) << c.name;
            raw.send(xpc::encodeReply(request.id, HelperWire::encodeSuccessReply(true, std::nullopt)));
            EXPECT_TRUE(next.wait().ok()) << c.name;
            EXPECT_FALSE(client->events()->tryNext()) << c.name;
        } else {
            EXPECT_EQ(nextEvent(*client), HelperClientEvent::invalidated) << c.name;
        }
    }
}

} // namespace
} // namespace lumivale
