#include "LumivaleXPC/HelperClient.h"
#include "LumivaleXPC/HelperWire.h"
#include "LumivaleXPC/LumivaleXPCConstants.h"
#include "Platform/CodeSigning/TrustedOwnerVerifier.h"
#include "Platform/PowerManagement/SimulatedMachine.h"
#include "Platform/XPC/XPCMessage.h"
#include "Support/Eventually.h"
#include "Support/HelperProcess.h"
#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <sstream>
#include <thread>

namespace lumivale {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::HelperProcess;

std::size_t occurrences(const std::string& text, std::string_view part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

// Starts a request and waits for its completion, which the client's own time-out guarantees.
template <class T> HelperResult<T> await(const std::function<void(HelperClient::Completion<T>)>& start) {
    auto promise = std::make_shared<std::promise<HelperResult<T>>>();
    auto future = promise->get_future();
    start([promise](HelperResult<T> result) { promise->set_value(std::move(result)); });
    if (future.wait_for(30s) != std::future_status::ready) throw std::runtime_error("the request never completed");
    return future.get();
}

class HelperSystemTest : public ::testing::Test {
protected:
    void startHelper(std::vector<std::string> extra = {}, std::string clientExecutable = {}) {
        if (clientExecutable.empty()) clientExecutable = testing::thisExecutable().string();
        std::vector<std::string> arguments{"--simulated-machine", machine.folder().string(), "--client-executable",
                                           LumivaleXPCConstants::cliIdentifier() + "=" + clientExecutable};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        helper = std::make_unique<HelperProcess>(folder.path(), arguments);
        ASSERT_TRUE(helper->waitUntilReady()) << helper->log();
    }

    std::filesystem::path socketPath() const { return machine.folder() / "helper.sock"; }

    std::unique_ptr<HelperClient> makeClient() {
        HelperClient::Environment environment;
        environment.socketPath = socketPath();
        environment.peerVerifier = std::make_shared<codesign::TrustedOwnerVerifier>(::geteuid());
        return std::make_unique<HelperClient>(5.0, false, LumivaleXPCConstants::machServiceName(), environment);
    }
    HelperClient& client() {
        if (!client_) client_ = makeClient();
        return *client_;
    }

    HelperResult<void> acquire(const std::string& clientID, double ttl = 90, HelperClient* by = nullptr) {
        HelperClient& target = by ? *by : client();
        return await<void>([&](auto done) { target.acquireLease(clientID, ttl, "system test", done); });
    }
    HelperResult<void> release(const std::string& clientID, bool forceSleepIfLidClosed) {
        return await<void>([&](auto done) { client().releaseLease(clientID, forceSleepIfLidClosed, false, done); });
    }
    HelperStatus status() {
        return await<HelperStatus>([&](auto done) { client().status(done); }).value();
    }

    std::optional<std::string> setting(SimulatedSetting which) const { return machine.read(which); }
    std::size_t forcedSleeps() const { return machine.forcedSleeps().size(); }
    void set(SimulatedSetting which, std::string_view value) const { machine.write(which, value); }
    void inject(PowerEventKind kind, std::string name) const {
        ASSERT_TRUE(machine.sendEvent(PowerEvent{kind, std::move(name)}));
    }

    testing::TemporaryFolder folder;
    SimulatedMachine machine = SimulatedMachine::create(folder.path() / "machine");
    std::unique_ptr<HelperProcess> helper;

private:
    std::unique_ptr<HelperClient> client_;
};

TEST_F(HelperSystemTest, HoldsALeaseAndSleepsWhenItIsReleasedWithTheLidClosed) {
    startHelper();
    EXPECT_EQ(await<std::int64_t>([&](auto done) { client().protocolVersion(done); }).value(), 4);

    ASSERT_TRUE(acquire("cli.1").ok());
    EXPECT_EQ(setting(SimulatedSetting::sleepDisabled), "true");
    ASSERT_TRUE(await<void>([&](auto done) { client().renewLease("cli.1", 90, done); }).ok());

    HelperStatus held = status();
    EXPECT_TRUE(held.sleepDisabled);
    ASSERT_EQ(held.leases.size(), 1u);
    EXPECT_EQ(held.leases[0].clientID, "cli.1");
    EXPECT_EQ(held.leases[0].reason, "system test");
    EXPECT_EQ(held.leases[0].pid, ::getpid());
    ASSERT_TRUE(held.lastAction.has_value());
    EXPECT_EQ(held.lastAction->kind, "verifySleepDisabled");

    set(SimulatedSetting::lid, "closed");
    ASSERT_TRUE(release("cli.1", true).ok());
    // The reply comes after the actions ran.
    EXPECT_EQ(forcedSleeps(), 1u);
    EXPECT_EQ(setting(SimulatedSetting::sleepDisabled), "false");
    const HelperStatus released = status();
    EXPECT_TRUE(released.leases.empty());
    ASSERT_TRUE(released.lastAction.has_value());
    EXPECT_EQ(released.lastAction->kind, "forceSleep");
    EXPECT_TRUE(released.lastAction->succeeded);
    EXPECT_EQ(await<void>([&](auto done) { client().renewLease("cli.1", 90, done); }).error().code(),
              HelperErrorCode::leaseUnknown);
}

TEST_F(HelperSystemTest, ALeaseLeftToExpireEndsOnTheTickAndSleepsWithTheLidClosed) {
    startHelper();
    set(SimulatedSetting::lid, "closed");
    ASSERT_TRUE(acquire("cli.2", 5).ok()); // the shortest lease there is
    EXPECT_EQ(setting(SimulatedSetting::sleepDisabled), "true");

    EXPECT_TRUE(eventually([&] { return forcedSleeps() == 1; })) << helper->log();
    EXPECT_EQ(setting(SimulatedSetting::sleepDisabled), "false");
    EXPECT_TRUE(status().leases.empty());
    EXPECT_NE(helper->log().find("Lease of cli.2@" + std::to_string(::getpid()) + " expired"), std::string::npos);
}

TEST_F(HelperSystemTest, ABatteryDrainingBelowTheFloorDropsEveryLease) {
    startHelper();
    ASSERT_TRUE(acquire("cli.3").ok());
    set(SimulatedSetting::battery, "5");
    set(SimulatedSetting::ac, "false");
    set(SimulatedSetting::lid, "unknown"); // an emergency sleeps unless the lid is known open
    inject(PowerEventKind::powerSourceChanged, "unplugged");

    EXPECT_TRUE(eventually([&] { return forcedSleeps() == 1; })) << helper->log();
    const HelperStatus after = status();
    EXPECT_TRUE(after.leases.empty());
    EXPECT_TRUE(after.emergencyActive);
    EXPECT_FALSE(after.sleepDisabled);
    EXPECT_EQ(acquire("cli.3").error().code(), HelperErrorCode::emergencyFloor);
    EXPECT_NE(helper->log().find("Emergency floor reached (battery 5 %, AC false); dropped 1 lease(s)"),
              std::string::npos);
}

TEST_F(HelperSystemTest, AGoingDownEventSuppressesForcedSleep) {
    startHelper();
    set(SimulatedSetting::lid, "closed");
    ASSERT_TRUE(acquire("cli.4").ok());
    inject(PowerEventKind::goingDown, "logout");
    ASSERT_TRUE(eventually([&] {
        const auto last = status().lastAction;
        return last && last->kind == "goingDown" && last->detail == "logout";
    }));

    ASSERT_TRUE(release("cli.4", true).ok());
    EXPECT_EQ(forcedSleeps(), 0u);
    EXPECT_EQ(setting(SimulatedSetting::sleepDisabled), "false");
}

TEST_F(HelperSystemTest, SigtermDropsEveryLeaseClearsTheSettingAndExitsZero) {
    startHelper();
    ASSERT_TRUE(acquire("cli.5").ok());
    auto second = makeClient();
    ASSERT_TRUE(acquire("cli.6", 90, second.get()).ok());
    set(SimulatedSetting::lid, "closed");

    helper->signal(SIGTERM);
    EXPECT_EQ(helper->waitForExit(), 0);
    EXPECT_EQ(setting(SimulatedSetting::sleepDisabled), "false");
    EXPECT_EQ(forcedSleeps(), 0u);
    EXPECT_FALSE(std::filesystem::exists(socketPath()));
    const std::string log = helper->log();
    EXPECT_NE(log.find("Received signal 15; releasing all leases"), std::string::npos) << log;
    EXPECT_NE(log.find("Helper shutting down; dropped 2 lease(s)"), std::string::npos) << log;
}

TEST_F(HelperSystemTest, AFloodBeyondTheRateLimitIsRefusedPerConnection) {
    startHelper();
    constexpr int requests = 26;
    std::vector<std::shared_ptr<std::promise<HelperResult<void>>>> promises;
    std::vector<std::future<HelperResult<void>>> futures;
    for (int i = 0; i < requests; ++i) {
        auto promise = std::make_shared<std::promise<HelperResult<void>>>();
        futures.push_back(promise->get_future());
        client().acquireLease("cli.7", 90, "flood",
                              [promise](HelperResult<void> result) { promise->set_value(std::move(result)); });
        promises.push_back(std::move(promise));
    }
    int admitted = 0;
    int limited = 0;
    for (auto& future : futures) {
        ASSERT_EQ(future.wait_for(30s), std::future_status::ready);
        const auto result = future.get();
        if (result.ok()) ++admitted;
        else if (result.error() == HelperError(HelperErrorCode::tooManyClients, "Rate limited")) ++limited;
    }
    // 20 at once; a slow run may have earned a token back meanwhile.
    EXPECT_GE(admitted, 20);
    EXPECT_LE(admitted, 21);
    EXPECT_EQ(admitted + limited, requests);

    EXPECT_EQ(status().leases.size(), 1u) << "status is not rate-limited";
    auto other = makeClient();
    EXPECT_TRUE(acquire("cli.8", 90, other.get()).ok()) << "another connection has its own budget";
}

// The helper runs, so the peer hears that it was refused and which program of its was, not that
// the helper is missing; the helper logs the refusal once and no acceptance or end of it.
TEST_F(HelperSystemTest, APeerThatDoesNotMeetTheRequirementIsToldItWasRefused) {
    // The command-line tool is some other program: this one is nobody.
    startHelper({}, "/bin/true");
    const auto result = acquire("cli.9");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().code(), HelperErrorCode::clientRefused) << result.error().description();
    const std::string message = result.error().message().value_or("");
    EXPECT_NE(message.find("refused this program"), std::string::npos) << message;
    EXPECT_NE(message.find(testing::thisExecutable().string()), std::string::npos) << message;
    const std::string pid = "pid " + std::to_string(::getpid());
    EXPECT_TRUE(eventually([&] {
        return helper->log().find("does not satisfy the code-signing requirement") != std::string::npos;
    })) << helper->log();
    const std::string log = helper->log();
    EXPECT_EQ(occurrences(log, "refused " + pid + ":"), 1u) << log;
    EXPECT_EQ(log.find("Accepted connection from " + pid), std::string::npos) << log;
    EXPECT_EQ(log.find("Connection from " + pid + " invalidated"), std::string::npos) << log;
    // The tool, refused as well, says so and names itself.
    const std::filesystem::path tool = LUMIVALE_CLI_BINARY;
    std::filesystem::create_directories(folder / "hold");
    const auto held = testing::runToCompletion(tool, {"hold", "--simulated-machine", machine.folder().string(), "true"},
                                               folder / "hold");
    EXPECT_NE(held.status, 0);
    EXPECT_NE(held.errors.find("the helper refused this program"), std::string::npos) << held.errors;
    EXPECT_NE(held.errors.find(tool.string()), std::string::npos) << held.errors;
    EXPECT_EQ(setting(SimulatedSetting::sleepDisabled), "false");
    EXPECT_TRUE(helper->isRunning());
}

// A raw connection, to send what no client of ours would.
class RawConnection {
public:
    explicit RawConnection(const std::filesystem::path& path)
        : fd_(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        const timeval timeout{20, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("connect failed");
    }
    ~RawConnection() { ::close(fd_); }

    void send(std::string_view packet) const {
        ASSERT_EQ(::send(fd_, packet.data(), packet.size(), MSG_NOSIGNAL), static_cast<ssize_t>(packet.size()));
    }
    // Sends without waiting; false once the socket is full.
    bool trySend(std::string_view packet) const {
        return ::send(fd_, packet.data(), packet.size(), MSG_NOSIGNAL | MSG_DONTWAIT) ==
               static_cast<ssize_t>(packet.size());
    }
    // The next packet; empty when the helper closed the connection.
    std::string receive() const {
        std::string buffer(70000, '\0');
        const ssize_t size = ::recv(fd_, buffer.data(), buffer.size(), 0);
        if (size < 0) throw std::runtime_error("no packet in time");
        buffer.resize(static_cast<std::size_t>(size));
        return buffer;
    }

private:
    int fd_;
};

// A local user floods the socket with connections (refused ones here, as this program is not a
// client) while the tool's hold ends with the lid closed: the connection lines stay within their
// bound per user, and the forced sleep is logged.
TEST_F(HelperSystemTest, AConnectionFloodIsLoggedWithinItsBoundAndAForcedSleepDuringItIsLogged) {
    const std::filesystem::path tool = LUMIVALE_CLI_BINARY;
    startHelper({}, tool.string());
    set(SimulatedSetting::lid, "closed");
    const auto started = std::chrono::steady_clock::now();
    std::atomic<bool> holdDone{false};
    std::atomic<int> connections{0};
    std::atomic<bool> floodFailed{false};
    std::vector<std::thread> flood;
    for (int i = 0; i < 3; ++i)
        flood.emplace_back([&] {
            // Each connection waits for its refusal, so the flood goes at the helper's pace.
            try {
                for (int made = 0; made < 300 || !holdDone; ++made) {
                    const RawConnection connection(socketPath());
                    connection.receive();
                    ++connections;
                }
            } catch (const std::exception&) {
                floodFailed = true; // never out of the thread
            }
        });
    struct Join {
        std::vector<std::thread>& threads;
        std::atomic<bool>& done;
        ~Join() {
            done = true;
            for (auto& thread : threads) thread.join();
        }
    } join{flood, holdDone};
    while (connections < 100 && !floodFailed) std::this_thread::yield();
    std::filesystem::create_directories(folder / "hold");
    const auto held = testing::runToCompletion(tool, {"hold", "--simulated-machine", machine.folder().string(), "true"},
                                               folder / "hold");
    holdDone = true;
    EXPECT_EQ(held.status, 0) << held.errors;
    for (auto& thread : flood) thread.join();
    flood.clear();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    EXPECT_TRUE(eventually([&] { return forcedSleeps() == 1; })) << helper->log();
    const std::string log = helper->log();
    EXPECT_NE(log.find("forced system sleep"), std::string::npos) << log;
    // 12 lines per 10 s window; a window may start anywhere, so one more than the time spans.
    const std::size_t windows = static_cast<std::size_t>(seconds / 10) + 2;
    const std::string pid = "pid " + std::to_string(::getpid());
    EXPECT_FALSE(floodFailed);
    EXPECT_GE(connections, 900);
    std::size_t linesOfThisPeer = 0;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) linesOfThisPeer += line.find(pid + " ") != std::string::npos;
    EXPECT_LE(linesOfThisPeer, 12 * windows) << connections << " connections in " << seconds << " s";
    EXPECT_EQ(log.find("Accepted connection from " + pid), std::string::npos);
}

// One user's requests over connection after connection, each with a malformed request and lease
// requests: what they cause in the log stays within the bounds per uid (its connection lines with
// the malformed requests, its request lines), while every change of the sleep setting is logged.
TEST_F(HelperSystemTest, OneUsersRequestsOverManyConnectionsAreLoggedWithinTheirBounds) {
    startHelper();
    const auto started = std::chrono::steady_clock::now();
    constexpr int connections = 40, pairs = 2;
    const json::Value malformed = {{"clientID", "cli.10"}, {"reason", ""}, {"ttl", "ninety"}};
    std::uint64_t id = 0;
    for (int c = 0; c < connections; ++c) {
        RawConnection raw(socketPath());
        ASSERT_TRUE(xpc::isAcceptedPacket(raw.receive()));
        const auto ask = [&](HelperMethod method, const json::Value& args) {
            raw.send(xpc::encodeRequest(++id, HelperWire::selector(method), args));
            return HelperWire::decodeSuccessReply(xpc::decodeReply(raw.receive()).reply).ok;
        };
        EXPECT_FALSE(ask(HelperMethod::acquireLease, malformed));
        for (int i = 0; i < pairs; ++i) {
            EXPECT_TRUE(ask(HelperMethod::acquireLease, HelperWire::acquireLeaseArgs("cli.10", 90, "flood")));
            EXPECT_TRUE(ask(HelperMethod::releaseLease, HelperWire::releaseLeaseArgs("cli.10", false)));
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    // 12 lines per 10 s window of each budget; a window may start anywhere, so one more than the
    // time spans.
    const std::size_t bound = 12 * (static_cast<std::size_t>(seconds / 10) + 2);
    const std::string log = helper->log();
    const std::string pid = std::to_string(::getpid());
    EXPECT_LE(occurrences(log, "Malformed request acquireLease"), bound) << log;
    EXPECT_LE(occurrences(log, "from pid " + pid), bound) << log;
    EXPECT_LE(occurrences(log, "cli.10@" + pid), bound) << log;
    EXPECT_EQ(occurrences(log, "[acquire] SleepDisabled set to true"), std::size_t{connections * pairs}) << log;
    EXPECT_EQ(occurrences(log, "[release] SleepDisabled set to false"), std::size_t{connections * pairs}) << log;
}

TEST_F(HelperSystemTest, AMalformedRequestGetsAnErrorReplyAndTheDaemonKeepsServing) {
    startHelper();
    RawConnection raw(socketPath());
    ASSERT_TRUE(xpc::isAcceptedPacket(raw.receive()));

    const json::Value badArguments = {{"clientID", "cli.10"}, {"reason", ""}, {"ttl", "ninety"}};
    raw.send(xpc::encodeRequest(1, HelperWire::selector(HelperMethod::acquireLease), badArguments));
    const auto reply = HelperWire::decodeSuccessReply(xpc::decodeReply(raw.receive()).reply);
    EXPECT_FALSE(reply.ok);
    ASSERT_TRUE(reply.error.has_value());
    const HelperError error(*reply.error);
    EXPECT_EQ(error.code(), HelperErrorCode::invalidArgument);
    EXPECT_TRUE(error.message().value_or("").starts_with("Malformed request: ")) << error.description();

    // The same connection still serves.
    raw.send(xpc::encodeRequest(2, HelperWire::selector(HelperMethod::status), HelperWire::noArgs()));
    const auto data = HelperWire::decodeDataReply(xpc::decodeReply(raw.receive()).reply);
    ASSERT_TRUE(data.data.has_value());
    EXPECT_TRUE(HelperStatus::decode(*data.data).leases.empty());

    // A packet that is no request at all ends that connection, and only that one.
    raw.send("this is not JSON");
    EXPECT_EQ(raw.receive(), "");
    EXPECT_TRUE(acquire("cli.10").ok());
    EXPECT_TRUE(helper->isRunning());
}

TEST_F(HelperSystemTest, ARequestNestedDeeplyEndsItsConnectionAndTheDaemonLives) {
    startHelper();
    RawConnection raw(socketPath());
    ASSERT_TRUE(xpc::isAcceptedPacket(raw.receive()));
    // About 32 KB, within the packet limit: once enough to overflow the stack of a recursive copy.
    const std::string deep = std::string(16'000, '[') + std::string(16'000, ']');
    raw.send(R"({"args":{"clientID":"cli.11","reason":)" + deep + R"(,"ttl":90},"id":1,"method":")" +
             std::string(HelperWire::selector(HelperMethod::acquireLease)) + R"("})");
    EXPECT_EQ(raw.receive(), "");
    EXPECT_TRUE(helper->isRunning());
    EXPECT_TRUE(acquire("cli.11").ok());
    EXPECT_NE(helper->log().find("deeper than 16 levels"), std::string::npos) << helper->log();
}

// Clients that send without ever reading their replies: each fills its socket and stops.
std::vector<std::unique_ptr<RawConnection>> slowReaders(const std::filesystem::path& socketPath, int count) {
    std::vector<std::unique_ptr<RawConnection>> readers;
    const std::string request = xpc::encodeRequest(1, HelperWire::selector(HelperMethod::status), HelperWire::noArgs());
    for (int i = 0; i < count; ++i) {
        readers.push_back(std::make_unique<RawConnection>(socketPath));
        EXPECT_TRUE(xpc::isAcceptedPacket(readers.back()->receive()));
        for (int sent = 0; sent < 100'000 && readers.back()->trySend(request); ++sent) {
        }
    }
    return readers;
}

TEST_F(HelperSystemTest, SlowReadersDelayNeitherTheEmergencyStopNorTermination) {
    startHelper();
    ASSERT_TRUE(acquire("cli.12").ok());
    const auto readers = slowReaders(socketPath(), 16);

    set(SimulatedSetting::battery, "5");
    set(SimulatedSetting::ac, "false");
    set(SimulatedSetting::lid, "unknown");
    const auto injected = std::chrono::steady_clock::now();
    inject(PowerEventKind::powerSourceChanged, "unplugged");
    // Idle, the stop comes within the half second of a power event's tick; the flood once held it
    // back for minutes.
    EXPECT_TRUE(eventually([&] { return forcedSleeps() == 1; }, 5s)) << helper->log();
    RecordProperty("emergencyStopMilliseconds", static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                                     std::chrono::steady_clock::now() - injected)
                                                                     .count()));
    // Another client is still served.
    EXPECT_TRUE(status().leases.empty());

    helper->signal(SIGTERM);
    EXPECT_EQ(helper->waitForExit(5s), 0) << helper->log();
    for (const char* failure : {"failed", "Failed to"})
        EXPECT_EQ(helper->log().find(failure), std::string::npos) << helper->log();
}

// Runs the test program's soft descriptor limit at `soft` while it lives.
class DescriptorLimit {
public:
    explicit DescriptorLimit(rlim_t soft) {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit lowered = saved_;
        lowered.rlim_cur = soft;
        ::setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }

private:
    rlimit saved_{};
};

TEST_F(HelperSystemTest, ConnectionsBeyondTheCapAreRefusedWithOneLogLine) {
    {
        // The helper fits its cap into the descriptor limit it starts with: 100 gives 50.
        DescriptorLimit limit(100);
        startHelper();
    }
    std::vector<std::unique_ptr<RawConnection>> connections;
    for (int i = 0; i < 50; ++i) {
        connections.push_back(std::make_unique<RawConnection>(socketPath()));
        ASSERT_TRUE(xpc::isAcceptedPacket(connections.back()->receive())) << i;
    }
    for (int i = 0; i < 20; ++i) EXPECT_EQ(RawConnection(socketPath()).receive(), "") << "refused at accept";
    EXPECT_EQ(occurrences(helper->log(), "Connection limit of 50 reached"), 1u) << helper->log();

    connections.pop_back();
    EXPECT_TRUE(eventually([&] { return acquire("cli.13").ok(); })) << helper->log();
    EXPECT_NE(helper->log().find("Accepting connections again after "), std::string::npos) << helper->log();
}

TEST_F(HelperSystemTest, OutOfDescriptorsTheListenerBacksOffAndLogsOnce) {
    startHelper();
    // Under UBSan the check of an object's dynamic type reads the object through a pipe the first
    // time it meets a pair of types, and calls the object invalid when it cannot make that pipe: a
    // helper out of descriptors would be stopped for a valid call. A connection served and ended
    // beforehand takes the helper through those pairs while it still has descriptors.
    {
        RawConnection first(socketPath());
        ASSERT_TRUE(xpc::isAcceptedPacket(first.receive()));
    }
    ASSERT_TRUE(eventually([&] { return helper->log().find(" interrupted") != std::string::npos; })) << helper->log();
    // Below what the cap was fitted to, so accepting fails for want of descriptors.
    const rlimit low{64, 64};
    ASSERT_EQ(::prlimit(helper->pid(), RLIMIT_NOFILE, &low, nullptr), 0);
    std::vector<std::unique_ptr<RawConnection>> connections;
    for (int i = 0; i < 150; ++i) connections.push_back(std::make_unique<RawConnection>(socketPath()));
    ASSERT_TRUE(eventually([&] { return helper->log().find("Too many open files") != std::string::npos; }))
        << helper->log();
    EXPECT_TRUE(helper->isRunning());

    connections.clear();
    EXPECT_TRUE(eventually([&] { return acquire("cli.14").ok(); })) << helper->log();
    const std::string log = helper->log();
    EXPECT_NE(log.find("Accepting connections again"), std::string::npos) << log;
    // One line for the whole episode, not one per attempt; and about one per connection otherwise.
    EXPECT_EQ(occurrences(log, "Too many open files"), 1u) << log;
    EXPECT_LT(occurrences(log, "\n"), 500u) << log;
    EXPECT_TRUE(helper->isRunning());
}

// The reply to one request that a process of another user gets: a child of this test that drops
// root before it connects, when the test runs as root; this process itself otherwise.
HelperWire::SuccessReply replyToAnotherUser(const std::filesystem::path& socketPath, const std::string& request) {
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    const pid_t child = ::fork();
    if (child == 0) {
        // Only system calls from here on: other threads may hold locks.
        const uid_t nobody = 65534;
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setresgid(nobody, nobody, nobody) != 0 ||
                                 ::setresuid(nobody, nobody, nobody) != 0))
            ::_exit(2);
        const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        char buffer[70'000];
        if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) ::_exit(3);
        if (::recv(fd, buffer, sizeof buffer, 0) <= 0) ::_exit(4); // accepted
        if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) < 0) ::_exit(5);
        const ssize_t size = ::recv(fd, buffer, sizeof buffer, 0);
        if (size <= 0 || ::write(pipeEnds[1], buffer, static_cast<std::size_t>(size)) != size) ::_exit(6);
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    std::string reply(70'000, '\0');
    const ssize_t size = ::read(pipeEnds[0], reply.data(), reply.size());
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (size <= 0)
        throw std::runtime_error("the child got no reply; exit status " + std::to_string(WEXITSTATUS(status)));
    reply.resize(static_cast<std::size_t>(size));
    return HelperWire::decodeSuccessReply(xpc::decodeReply(reply).reply);
}

HelperError sleepNowFromAnotherUser(const std::filesystem::path& socketPath) {
    const auto decoded = replyToAnotherUser(
        socketPath, xpc::encodeRequest(1, HelperWire::selector(HelperMethod::sleepNow), HelperWire::noArgs()));
    if (decoded.ok || !decoded.error) throw std::runtime_error("sleep now was accepted");
    return HelperError(*decoded.error);
}

// Another user must reach the socket: its folders open for traversal only.
void openForOtherUsers(const std::vector<std::filesystem::path>& folders) {
    for (const auto& path : folders)
        std::filesystem::permissions(path, std::filesystem::perms::others_exec, std::filesystem::perm_options::add);
}

TEST_F(HelperSystemTest, SleepNowFromAPeerThatIsNotRootIsRefused) {
    openForOtherUsers({folder.path(), machine.folder()});
    startHelper();
    ASSERT_TRUE(acquire("cli.15").ok());
    EXPECT_EQ(sleepNowFromAnotherUser(socketPath()).code(), HelperErrorCode::notPrivileged);
    EXPECT_EQ(forcedSleeps(), 0u);
    EXPECT_EQ(status().leases.size(), 1u) << "no lease was dropped";
    EXPECT_NE(helper->log().find("Sleep now refused for pid"), std::string::npos) << helper->log();
}

// One user's many leases leave a lease for another user: this process takes leases until the
// helper refuses, then a process of another user still gets one and holds the machine awake.
TEST_F(HelperSystemTest, OneUserCannotTakeEveryLeaseSlotFromAnother) {
    if (::geteuid() != 0) GTEST_SKIP() << "a second user needs root to drop to";
    openForOtherUsers({folder.path(), machine.folder()});
    startHelper();
    int held = 0;
    std::optional<HelperError> refused;
    while (held < 16 && !(refused = acquire("cli." + std::to_string(held)).failure())) ++held;
    EXPECT_EQ(held, 12);
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->code(), HelperErrorCode::tooManyClients);
    EXPECT_NE(refused->message().value_or("").find("kept for users that hold none"), std::string::npos)
        << refused->description();

    const auto reply =
        replyToAnotherUser(socketPath(), xpc::encodeRequest(1, HelperWire::selector(HelperMethod::acquireLease),
                                                            HelperWire::acquireLeaseArgs("app", 90, "another user")));
    EXPECT_TRUE(reply.ok) << (reply.error ? HelperError(*reply.error).description() : "") << helper->log();
    EXPECT_EQ(status().leases.size(), 13u);
    EXPECT_EQ(setting(SimulatedSetting::sleepDisabled), "true");
}

TEST_F(HelperSystemTest, SelfTestPrintsThreeLinesAndChangesNothing) {
    set(SimulatedSetting::sleepDisabled, "true");
    const auto result = testing::runToCompletion(
        HelperProcess::binary(), {"--check", "--simulated-machine", machine.folder().string()}, folder.path());
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(result.output.starts_with("LumivaleHelper 1.0.1 protocol 4\nclient requirement (valid): "))
        << result.output;
    EXPECT_NE(result.output.find("\nsnapshot: PowerSnapshot(batteryPercent: 80, isOnAC: true"), std::string::npos);
    EXPECT_EQ(setting(SimulatedSetting::sleepDisabled), "true");
}

TEST_F(HelperSystemTest, ABadConfigurationExits78) {
    const std::vector<std::vector<std::string>> cases = {
        {"--simulated-machine", (folder.path() / "missing").string()},
        {"--simulated-machine", machine.folder().string(), "--socket"},
    };
    for (const auto& arguments : cases)
        EXPECT_EQ(testing::runToCompletion(HelperProcess::binary(), arguments, folder.path()).status, 78);
}

} // namespace
} // namespace lumivale
