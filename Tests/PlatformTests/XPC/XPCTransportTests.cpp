#include "Platform/CodeSigning/StaticPeerVerifier.h"
#include "Platform/XPC/ConnectionShares.h"
#include "Platform/XPC/SeqPacketSocket.h"
#include "Platform/XPC/XPCConnection.h"
#include "Platform/XPC/XPCListener.h"
#include "Platform/XPC/XPCMessage.h"
#include "Support/LoopThread.h"
#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

namespace lumivale::xpc {
namespace {

using codesign::StaticPeerVerifier;
using lumivale::testing::Delivery;
using lumivale::testing::LoopThread;
using lumivale::testing::TemporaryFolder;

const std::string requirement = "identifier \"a.b\"";

std::shared_ptr<const codesign::PeerVerifier> acceptingAll() {
    return std::make_shared<StaticPeerVerifier>(StaticPeerVerifier::acceptingAll());
}
std::shared_ptr<const codesign::PeerVerifier> rejectingAll(std::string reason) {
    return std::make_shared<StaticPeerVerifier>(StaticPeerVerifier::rejectingAll(std::move(reason)));
}

// "echo" answers at once with its arguments; "later" keeps its reply for the test to send;
// "fail" throws; anything else is unknown.
class TestService final : public XPCExportedObject {
public:
    bool receive(std::string_view method, const json::Value& args, XPCReply reply) override {
        if (method == "echo") {
            json::asString(json::ObjectReader(args, "args").required("text"), "text"); // the argument must be text
            reply(args);
            return true;
        }
        if (method == "later") {
            held.push_back(reply);
            return true;
        }
        if (method == "fail") throw std::runtime_error("the handler broke");
        return false;
    }
    std::vector<XPCReply> held;
};

// A service on a socket in a temporary folder, served on its own loop thread.
struct Service {
    explicit Service(std::shared_ptr<const codesign::PeerVerifier> verifier = acceptingAll()) {
        listener = std::make_unique<XPCListener>(server.loop(), socketPath, std::move(verifier),
                                                 [this](std::string_view line) {
                                                     std::lock_guard lock(mutex);
                                                     diagnostics.emplace_back(line);
                                                 });
        listener->setDelegate([this](const std::shared_ptr<XPCServerConnection>& connection) {
            connection->setCodeSigningRequirement(requirement);
            connection->setExportedObject(exported);
            connection->setInvalidationHandler([this] { ++invalidations; });
            connections.push_back(connection);
            connection->resume();
            return true;
        });
        // Readers are added on the loop's own thread.
        server.run([this] { listener->resume(); });
    }
    ~Service() {
        server.stop();
        listener.reset();
    }
    std::string allDiagnostics() {
        std::lock_guard lock(mutex);
        std::string all;
        for (const auto& line : diagnostics) all += line + "\n";
        return all;
    }

    TemporaryFolder folder;
    std::filesystem::path socketPath = folder / "helper.sock";
    LoopThread server;
    std::shared_ptr<TestService> exported = std::make_shared<TestService>();
    std::unique_ptr<XPCListener> listener;
    std::vector<std::shared_ptr<XPCServerConnection>> connections; // server thread only
    std::atomic<int> invalidations{0};
    std::mutex mutex;
    std::vector<std::string> diagnostics;
};

// What happened to the requests and the connection on the client side.
struct ClientRecord {
    std::mutex mutex;
    std::vector<std::string> replies;
    std::vector<ErrorObject> errors;
    int interruptions = 0;
    int invalidations = 0;
};

struct Client {
    Client(const std::filesystem::path& socketPath,
           std::shared_ptr<const codesign::PeerVerifier> verifier = acceptingAll()) {
        connection = thread.run([&] {
            auto made = XPCConnection::create(thread.loop(), socketPath, std::move(verifier));
            made->setCodeSigningRequirement(requirement);
            made->setInterruptionHandler([this] {
                std::lock_guard lock(record.mutex);
                ++record.interruptions;
                ended.deliver(true);
            });
            made->setInvalidationHandler([this] {
                std::lock_guard lock(record.mutex);
                ++record.invalidations;
                ended.deliver(true);
            });
            made->resume();
            return made;
        });
    }
    ~Client() {
        thread.run([&] { connection.reset(); });
    }

    // Sends one request and returns what answered it.
    std::variant<std::string, ErrorObject> request(const std::string& method, const json::Value& args) {
        auto outcome = std::make_shared<Delivery<std::variant<std::string, ErrorObject>>>();
        thread.run([&] {
            connection->send(
                method, args, [outcome](const json::Value& reply) { outcome->deliver(json::writeCompact(reply)); },
                [outcome](const ErrorObject& error) { outcome->deliver(error); });
        });
        return outcome->wait();
    }

    LoopThread thread;
    std::shared_ptr<XPCConnection> connection;
    ClientRecord record;
    Delivery<bool> ended;
};

json::Value text(const std::string& value) { return json::Value{{"text", value}}; }

TEST(XPCTransport, RepliesFindTheirRequestsInAnyOrder) {
    Service service;
    Client client(service.socketPath);
    EXPECT_EQ(std::get<std::string>(client.request("echo", text("hello"))), R"({"text":"hello"})");

    auto first = std::make_shared<Delivery<std::string>>();
    auto second = std::make_shared<Delivery<std::string>>();
    client.thread.run([&] {
        for (auto* target : {first.get(), second.get()})
            client.connection->send(
                "later", text(target == first.get() ? "one" : "two"),
                [target](const json::Value& reply) { target->deliver(json::writeCompact(reply)); },
                [](const ErrorObject&) {});
    });
    // Both requests are held by the service once a later echo has come back.
    client.request("echo", text("sync"));
    service.server.run([&] {
        ASSERT_EQ(service.exported->held.size(), 2u);
        service.exported->held[1](json::Value{{"answer", 2}});
        service.exported->held[0](json::Value{{"answer", 1}});
        service.exported->held[0](json::Value{{"answer", 99}}); // a second reply is never sent
    });
    EXPECT_EQ(first->wait(), R"({"answer":1})");
    EXPECT_EQ(second->wait(), R"({"answer":2})");
    EXPECT_EQ(std::get<std::string>(client.request("echo", text("still open"))), R"({"text":"still open"})");
    const auto peer = client.thread.run([&] { return client.connection->peer(); });
    ASSERT_TRUE(peer);
    EXPECT_EQ(peer->pid, ::getpid());
}

TEST(XPCTransport, ABurstLargerThanTheSocketBuffersIsDelayedNotFailed) {
    Service service;
    Client client(service.socketPath);
    // Sent in one go from the client's thread, so nothing is read until all are out: both ends'
    // socket buffers fill long before the last request.
    static constexpr int burst = 1500;
    const std::string padding(200, 'p');
    auto answered = std::make_shared<std::atomic<int>>(0);
    auto failed = std::make_shared<std::atomic<int>>(0);
    auto done = std::make_shared<Delivery<bool>>();
    client.thread.run([&] {
        for (int i = 0; i < burst; ++i)
            client.connection->send(
                "echo", text(padding + std::to_string(i)),
                [answered, done, i, padding](const json::Value& reply) {
                    if (reply["text"] == padding + std::to_string(i) && ++*answered == burst) done->deliver(true);
                },
                [failed, done](const ErrorObject&) {
                    ++*failed;
                    done->deliver(false);
                });
    });
    EXPECT_TRUE(done->wait());
    EXPECT_EQ(*answered, burst);
    EXPECT_EQ(*failed, 0);
    EXPECT_EQ(service.invalidations, 0);
}

TEST(XPCTransport, ConnectionsThatCannotBeMadeAreInvalidated) {
    struct Case {
        std::string name;
        bool serviceRefuses;
        bool clientRefuses;
        bool noService;
        std::int64_t expectedCode;
        std::string expectedText;
    };
    // A refused client is told why, even when its first request was already on its way.
    const Case cases[] = {
        {"service refuses the client", true, false, false, codeSigningRequirementFailure,
         "refused this program: not the app"},
        {"client refuses the service", false, true, false, connectionInvalid, "was refused: not the helper"},
        {"nobody listens", false, false, true, connectionInvalid, "No such file or directory"},
    };
    for (const auto& c : cases) {
        Service service(c.serviceRefuses ? rejectingAll("not the app") : acceptingAll());
        const auto path = c.noService ? service.folder / "missing.sock" : service.socketPath;
        Client client(path, c.clientRefuses ? rejectingAll("not the helper") : acceptingAll());
        const auto outcome = client.request("echo", text("x"));
        ASSERT_TRUE(std::holds_alternative<ErrorObject>(outcome)) << c.name;
        const auto& error = std::get<ErrorObject>(outcome);
        EXPECT_EQ(error.domain, platformErrorDomain) << c.name;
        EXPECT_EQ(error.code, c.expectedCode) << c.name;
        EXPECT_NE(error.description.value_or("").find(c.expectedText), std::string::npos)
            << c.name << ": " << error.description.value_or("");
        client.ended.wait();
        std::lock_guard lock(client.record.mutex);
        EXPECT_EQ(client.record.invalidations, 1) << c.name;
        EXPECT_EQ(client.record.interruptions, 0) << c.name;
        if (c.serviceRefuses) {
            EXPECT_NE(service.allDiagnostics().find("refused pid"), std::string::npos) << service.allDiagnostics();
        }
    }
}

TEST(XPCTransport, AServiceThatGoesAwayInterrupts) {
    Service service;
    Client client(service.socketPath);
    client.request("echo", text("accepted"));
    auto outcome = std::make_shared<Delivery<ErrorObject>>();
    client.thread.run([&] {
        client.connection->send(
            "later", text("x"), [](const json::Value&) {},
            [outcome](const ErrorObject& error) { outcome->deliver(error); });
    });
    client.request("echo", text("sync"));
    service.server.run([&] {
        for (const auto& connection : service.connections) connection->invalidate();
    });
    const ErrorObject error = outcome->wait();
    EXPECT_EQ(error.code, connectionInterrupted);
    client.ended.wait();
    {
        std::lock_guard lock(client.record.mutex);
        EXPECT_EQ(client.record.interruptions, 1);
        EXPECT_EQ(client.record.invalidations, 0);
    }
    // A request on the ended connection fails with the reason it ended.
    const auto late = client.request("echo", text("y"));
    EXPECT_EQ(std::get<ErrorObject>(late).code, connectionInterrupted);
}

// A client socket driven by hand, to send what a real client never would.
class RawClient {
public:
    explicit RawClient(const std::filesystem::path& path) : fd_(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0)) {
        timeval limit{10, 0};
        ::setsockopt(fd_.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, path.c_str());
        if (::connect(fd_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("connect failed");
    }
    void send(const std::string& packet) { ::send(fd_.get(), packet.data(), packet.size(), MSG_NOSIGNAL); }
    // The next packet, or nothing once the service closed the connection.
    std::optional<std::string> receive() {
        std::vector<char> buffer(maxPacketSize + 1);
        const ssize_t received = ::recv(fd_.get(), buffer.data(), buffer.size(), 0);
        if (received < 0) throw std::runtime_error("recv failed or timed out");
        if (received == 0) return std::nullopt;
        return std::string(buffer.data(), static_cast<std::size_t>(received));
    }

private:
    UniqueFd fd_;
};

TEST(XPCTransport, ABrokenRequestEndsOnlyItsOwnConnection) {
    struct Case {
        std::string name;
        std::string packet;
        std::string diagnostic;
    };
    const Case cases[] = {
        {"not JSON", "{nope", "malformed request"},
        {"no id", R"({"args":{},"method":"echo"})", "malformed request"},
        {"negative id", R"({"args":{},"id":-1,"method":"echo"})", "malformed request"},
        {"args not an object", R"({"args":[],"id":1,"method":"echo"})", "malformed request"},
        {"unknown method", R"({"args":{},"id":1,"method":"format"})", "unknown method"},
        {"argument of the wrong type", R"({"args":{"text":5},"id":1,"method":"echo"})",
         "Failed to handle the request echo"},
        {"handler throws", R"({"args":{},"id":1,"method":"fail"})", "the handler broke"},
        {"oversize", std::string(maxPacketSize + 1, ' '), "exceeds 65536 bytes"},
        // 32 KB of nested arrays: refused while parsing, before anything copies them recursively.
        {"deep args",
         R"({"args":{"text":)" + std::string(16'000, '[') + std::string(16'000, ']') + R"(},"id":1,"method":"echo"})",
         "deeper than 16 levels"},
        {"just too deep",
         R"({"args":{"a":)" + std::string(maxMessageDepth - 1, '[') + std::string(maxMessageDepth - 1, ']') +
             R"(},"id":1,"method":"echo"})",
         "deeper than 16 levels"},
    };
    Service service;
    Client bystander(service.socketPath);
    for (const auto& c : cases) {
        RawClient raw(service.socketPath);
        EXPECT_EQ(raw.receive(), std::string(acceptedPacket)) << c.name;
        raw.send(c.packet);
        EXPECT_EQ(raw.receive(), std::nullopt) << c.name;
        EXPECT_NE(service.allDiagnostics().find(c.diagnostic), std::string::npos) << c.name << "\n"
                                                                                  << service.allDiagnostics();
        EXPECT_EQ(std::get<std::string>(bystander.request("echo", text("ok"))), R"({"text":"ok"})") << c.name;
    }
    // Ended connections are let go by the listener; only the bystander remains.
    EXPECT_EQ(service.server.run([&] { return service.listener->connectionCount(); }), 1u);
}

TEST(XPCTransport, AConnectionReadsNoMoreRequestsThanItMayHaveInFlight) {
    Service service;
    RawClient raw(service.socketPath);
    EXPECT_EQ(raw.receive(), std::string(acceptedPacket));
    constexpr std::uint64_t sent = 20;
    for (std::uint64_t id = 0; id < sent; ++id) raw.send(encodeRequest(id, "later", text("x")));
    // Every packet is queued by now; each round of the loop would read the readable socket.
    const auto held = [&] { return service.server.run([&] { return service.exported->held.size(); }); };
    held();
    EXPECT_EQ(held(), XPCServerConnection::maxRequestsInFlight);

    // Each reply makes room for one more request.
    std::size_t answered = 0;
    while (answered < sent) {
        service.server.run([&] { service.exported->held[answered](text("done")); });
        EXPECT_EQ(decodeReply(raw.receive().value_or("")).id, answered);
        ++answered;
        held();
        EXPECT_EQ(held(), std::min<std::size_t>(sent, answered + XPCServerConnection::maxRequestsInFlight));
    }
}

TEST(XPCTransport, ConnectionsBeyondTheLimitAreRefusedAtAcceptAndLoggedOnce) {
    Service service;
    service.server.run([&] { service.listener->setConnectionLimit(2); });
    auto first = std::make_unique<RawClient>(service.socketPath);
    RawClient second(service.socketPath);
    EXPECT_EQ(first->receive(), std::string(acceptedPacket));
    EXPECT_EQ(second.receive(), std::string(acceptedPacket));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(RawClient(service.socketPath).receive(), std::nullopt);
    const auto count = [&](std::string_view part) {
        const std::string all = service.allDiagnostics();
        std::size_t n = 0;
        for (auto at = all.find(part); at != std::string::npos; at = all.find(part, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("Connection limit of 2 reached"), 1u) << service.allDiagnostics();

    first.reset();
    // The listener lets go of the closed connection within two rounds of its loop.
    service.server.run([] {});
    service.server.run([] {});
    RawClient third(service.socketPath);
    EXPECT_EQ(third.receive(), std::string(acceptedPacket));
    EXPECT_EQ(count("Accepting connections again after 3 refusal(s)"), 1u) << service.allDiagnostics();
}

// A process of another user holding connections to a service, for the test to drive. It is forked
// before the test starts any thread, switches to its user at once, and from then on makes only
// system calls, one command from the test at a time.
class ForeignUser {
public:
    explicit ForeignUser(uid_t user) {
        int commands[2], replies[2];
        if (::pipe2(commands, O_CLOEXEC) != 0 || ::pipe2(replies, O_CLOEXEC) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(commands[1]);
            ::close(replies[0]);
            serve(user, commands[0], replies[1]);
        }
        ::close(commands[0]);
        ::close(replies[1]);
        commands_ = UniqueFd(commands[1]);
        replies_ = UniqueFd(replies[0]);
        started_ = reply() == 'R';
    }
    ~ForeignUser() {
        commands_.reset(); // the child ends at the end of its commands
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    }
    bool started() const { return started_; }
    // Connects once more to the socket; whether the service greeted the connection.
    bool connect(const std::filesystem::path& socket) {
        const std::string command = "c" + socket.string();
        const char length = static_cast<char>(command.size());
        return sendCommand(&length, 1) && sendCommand(command.data(), command.size()) && reply() == '1';
    }
    // How many of its greeted connections the service has not closed.
    int open() {
        const char command[] = {1, 'o'};
        return sendCommand(command, sizeof command) ? reply() : -1;
    }

private:
    bool sendCommand(const void* bytes, std::size_t size) {
        return ::write(commands_.get(), bytes, size) == static_cast<ssize_t>(size);
    }
    char reply() {
        char byte = 0;
        return ::read(replies_.get(), &byte, 1) == 1 ? byte : 0;
    }

    [[noreturn]] static void serve(uid_t user, int commands, int replies) {
        // The parent reads a lost answer as none; the child has nothing left to do then.
        const auto answer = [&](char byte) {
            if (::write(replies, &byte, 1) != 1) ::_exit(1);
        };
        if (::setgroups(0, nullptr) != 0 || ::setresgid(user, user, user) != 0 || ::setresuid(user, user, user) != 0) {
            answer('E');
            ::_exit(0);
        }
        answer('R');
        int held[64];
        int count = 0;
        char command[256];
        unsigned char length = 0;
        while (::read(commands, &length, 1) == 1 && length > 0 && ::read(commands, command, length) == length) {
            if (command[0] == 'o') {
                char open = 0;
                for (int i = 0; i < count; ++i) {
                    char byte;
                    if (::recv(held[i], &byte, 1, MSG_PEEK | MSG_DONTWAIT) < 0 && errno == EAGAIN) ++open;
                }
                answer(open);
                continue;
            }
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::memcpy(address.sun_path, command + 1, std::min<std::size_t>(length - 1, sizeof address.sun_path - 1));
            const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
            timeval limit{10, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
            char greeting[256];
            const bool greeted = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                                 ::recv(fd, greeting, sizeof greeting, 0) > 0;
            if (greeted && count < 64) held[count++] = fd;
            else ::close(fd);
            answer(greeted ? '1' : '0');
        }
        ::_exit(0);
    }

    pid_t pid_ = -1;
    UniqueFd commands_, replies_;
    bool started_ = false;
};

TEST(XPCTransport, AtTheLimitEveryUserGetsAnEqualShareOfTheConnections) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can be other users";
    ForeignUser hog(4242), other(4343); // before any thread of the test starts
    if (!hog.started() || !other.started()) GTEST_SKIP() << "cannot switch to other users here";
    Service service;
    ASSERT_EQ(::chmod(service.folder.path().c_str(), 0755), 0); // let the other users reach the socket
    service.server.run([&] { service.listener->setConnectionLimit(6); });

    // One user takes every connection, and is refused beyond them.
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(hog.connect(service.socketPath)) << i;
    EXPECT_FALSE(hog.connect(service.socketPath));
    // Another user gets in at its cost up to an equal share, and no further.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(other.connect(service.socketPath)) << i;
    EXPECT_FALSE(other.connect(service.socketPath));
    EXPECT_EQ(hog.open(), 3);
    // So does root, taking one connection of each: three users at two each.
    RawClient root1(service.socketPath), root2(service.socketPath), root3(service.socketPath);
    EXPECT_EQ(root1.receive(), std::string(acceptedPacket));
    EXPECT_EQ(root2.receive(), std::string(acceptedPacket));
    EXPECT_EQ(root3.receive(), std::nullopt);
    EXPECT_EQ(hog.open(), 2);
    EXPECT_EQ(other.open(), 2);
    EXPECT_EQ(service.server.run([&] { return service.listener->connectionCount(); }), 6u);
    EXPECT_NE(service.allDiagnostics().find("closed the newest of uid 4242's connections"), std::string::npos)
        << service.allDiagnostics();
}

TEST(ConnectionShares, APeerGetsInAtTheCostOfTheUserHoldingTheMostWhileItHoldsFewer) {
    using Kind = ShareDecision::Kind;
    const struct {
        std::map<uid_t, std::size_t> held;
        uid_t peer;
        ShareDecision expected;
    } cases[] = {
        {{{1000, 3}}, 1000, {Kind::accept}},                              // below the limit
        {{{1000, 4}}, 1000, {Kind::refuse}},                              // its own user holds all
        {{{1000, 4}}, 0, {Kind::acceptClosingOneOf, 1000}},               // root among them
        {{{1000, 2}, {1001, 2}}, 1002, {Kind::acceptClosingOneOf, 1000}}, // a third user
        {{{1000, 2}, {1001, 2}}, 1001, {Kind::refuse}},                   // an equal share
        {{{1000, 3}, {1001, 1}}, 1001, {Kind::acceptClosingOneOf, 1000}}, // fewer by two
        {{{1000, 2}, {1001, 1}, {1002, 1}}, 1001, {Kind::refuse}},        // fewer by one: no swapping
    };
    for (const auto& c : cases) EXPECT_EQ(admitPeer(c.held, 4, c.peer), c.expected) << c.peer;
    EXPECT_EQ(admitPeer({}, 0, 1000), ShareDecision{Kind::refuse});
}

TEST(XPCTransport, ListenerGuardsItsSocket) {
    TemporaryFolder folder;
    LoopThread loop;
    loop.stop();
    // A folder others may write would let them put their own socket in place.
    std::filesystem::create_directory(folder / "open");
    ASSERT_EQ(::chmod((folder / "open").c_str(), 0777), 0);
    XPCListener exposed(loop.loop(), folder / "open/helper.sock", acceptingAll());
    EXPECT_THROW(exposed.resume(), XPCListenerError);

    // A missing folder is created, readable by all and writable by its owner only.
    XPCListener first(loop.loop(), folder / "run/helper.sock", acceptingAll());
    first.resume();
    struct stat status {};
    ASSERT_EQ(::stat((folder / "run").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0755u);
    ASSERT_EQ(::stat((folder / "run/helper.sock").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0666u);

    // A live socket is never taken over.
    XPCListener second(loop.loop(), folder / "run/helper.sock", acceptingAll());
    EXPECT_THROW(second.resume(), XPCListenerError);

    // Nor one whose queue of connections is full: it refuses no one, it only makes them wait.
    {
        UniqueFd busy(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, (folder / "busy.sock").c_str());
        ASSERT_EQ(::bind(busy.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(::listen(busy.get(), 0), 0);
        std::vector<UniqueFd> waiting;
        while (waiting.size() < 8) {
            auto connected = connectSeqPacket(folder / "busy.sock");
            if (!connected.ok()) {
                ASSERT_EQ(connected.error().code, EAGAIN);
                break;
            }
            waiting.push_back(std::move(connected).value());
        }
        XPCListener third(loop.loop(), folder / "busy.sock", acceptingAll());
        EXPECT_THROW(third.resume(), XPCListenerError);
        EXPECT_TRUE(std::filesystem::exists(folder / "busy.sock"));
    }

    // Once the first stops, its socket is gone; a stale one left by a crash is replaced.
    first.invalidate();
    EXPECT_FALSE(std::filesystem::exists(folder / "run/helper.sock"));
    {
        UniqueFd stale(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, (folder / "run/helper.sock").c_str());
        ASSERT_EQ(::bind(stale.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }
    second.resume();
    EXPECT_TRUE(std::filesystem::exists(folder / "run/helper.sock"));
}

} // namespace
} // namespace lumivale::xpc
