/*
 * Tests notifications sent between processes as JSON datagrams over a Unix socket in a private
 * folder. A poster encodes a notification and sends it to the socket that a notification center
 * has bound; the tests then call dispatchPending, which reads the queue, drops what is foreign,
 * oversize or malformed, and hands the rest to observers by name. Several tests bypass the poster
 * with a raw socket, to send what it would not. The encoding, the folder rules and the observer
 * table are also tested alone, as is a center that delivers within the process without a socket.
 */
#include "Support/TemporaryFolder.h"

#include "Platform/DistributedNotifications/ChannelError.h"
#include "Platform/DistributedNotifications/ChannelFolder.h"
#include "Platform/DistributedNotifications/DatagramNotificationCenter.h"
#include "Platform/DistributedNotifications/DatagramPoster.h"
#include "Platform/DistributedNotifications/InProcessNotificationCenter.h"
#include "Platform/DistributedNotifications/Notification.h"
#include "Platform/DistributedNotifications/ObserverTable.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace lumivale::notifications {
namespace {

using testing::TemporaryFolder;

json::Value info(std::initializer_list<std::pair<const std::string, json::Value>> members) {
    json::Value object = json::Value::object();
    for (const auto& [key, value] : members) object[key] = value;
    return object;
}

TEST(NotificationDatagram, RoundTripsAndRefusesMalformedBytes) {
    const Notification withInfo{"org.example.agentEvent", info({{"agent", "claude"}, {"n", 3}})};
    EXPECT_EQ(decodeDatagram(encodeDatagram(withInfo)), withInfo);
    const Notification bare{"org.example.integrationsChanged", std::nullopt};
    // An absent userInfo is left out of the text instead of being written as null, yet decoding
    // takes both forms as absent.
    EXPECT_EQ(encodeDatagram(bare), R"({"name":"org.example.integrationsChanged"})");
    EXPECT_EQ(decodeDatagram(encodeDatagram(bare)), bare);
    EXPECT_EQ(decodeDatagram(R"({"name":"n","userInfo":null})"), (Notification{"n", std::nullopt}));

    // Covers empty and cut-off text, a top level that is no object, a name that is missing or no
    // string, and a userInfo that is neither an object nor null.
    for (const char* bad : {"", "[]", "{", R"({"name":1})", R"({"userInfo":{}})", R"({"name":"n","userInfo":[1]})",
                            R"({"name":"n","userInfo":"text"})", "\"name\""})
        EXPECT_EQ(decodeDatagram(bad), std::nullopt) << bad;
}

// Nesting is refused while parsing: a deep value from outside must never reach a recursive copy.
TEST(NotificationDatagram, RefusesUserInfoNestedBeyondTheLimit) {
    // The outer object counts as one level, hence `levels - 1` pairs of brackets. For 16'000
    // levels that is 31'998 brackets plus the short frame around them.
    const auto nested = [](std::size_t levels) {
        return R"({"name":"n","userInfo":)" + std::string(levels - 1, '[') + std::string(levels - 1, ']') + "}";
    };
    // The outer object and userInfo take two levels, so `maxDatagramDepth - 2` arrays reach the
    // limit exactly and one more passes it. Were the limit 10, 8 arrays would be accepted and 9
    // refused.
    ASSERT_NE(decodeDatagram(R"({"name":"n","userInfo":{"a":)" + std::string(maxDatagramDepth - 2, '[') +
                             std::string(maxDatagramDepth - 2, ']') + "}}"),
              std::nullopt);
    EXPECT_EQ(decodeDatagram(R"({"name":"n","userInfo":{"a":)" + std::string(maxDatagramDepth - 1, '[') +
                             std::string(maxDatagramDepth - 1, ']') + "}}"),
              std::nullopt);
    // 32 KB of brackets, within the datagram limit.
    EXPECT_EQ(decodeDatagram(nested(16'000)), std::nullopt);
}

TEST(ChannelFolder, NeedsAnAbsoluteRuntimeFolderAndAPlainBundleName) {
    EXPECT_EQ(channelFolder(std::string("/run/user/1000"), "org.example.App"),
              std::filesystem::path("/run/user/1000/org.example.App"));
    // An unset, empty or relative runtime folder gives no channel at all, rather than a path that
    // depends on the working directory.
    EXPECT_EQ(channelFolder(std::nullopt, "org.example.App"), std::nullopt);
    EXPECT_EQ(channelFolder(std::string(""), "org.example.App"), std::nullopt);
    EXPECT_EQ(channelFolder(std::string("relative/dir"), "org.example.App"), std::nullopt);
    // The name becomes a path component, so a separator or `..` would lead out of the runtime
    // folder.
    EXPECT_EQ(channelFolder(std::string("/run/user/1000"), "../escape"), std::nullopt);
    EXPECT_EQ(channelFolder(std::string("/run/user/1000"), ".."), std::nullopt);
}

class DatagramChannel : public ::testing::Test {
protected:
    TemporaryFolder runtime;
    // Initialised from `runtime`, which therefore has to be declared first. The folder itself is
    // not created here: some tests need it absent, or make it with a mode of their own.
    std::filesystem::path folder = runtime.path() / "org.example.App";
};

TEST_F(DatagramChannel, DeliversNotificationsToObserversOfTheirName) {
    DatagramNotificationCenter center(folder);
    struct stat status {};
    ASSERT_EQ(::stat(folder.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);

    std::vector<Notification> received;
    const auto observation = center.addObserver("a", [&](const Notification& n) { received.push_back(n); });
    DatagramPoster poster(folder);
    EXPECT_EQ(poster.post({"a", info({{"url", "lumivale://on"}})}), PostOutcome::delivered);
    // Nobody observes "b", but the outcome only says that the socket took the datagram, not that
    // an observer wanted it.
    EXPECT_EQ(poster.post({"b", std::nullopt}), PostOutcome::delivered);
    EXPECT_EQ(poster.post({"a", std::nullopt}), PostOutcome::delivered);
    center.dispatchPending();

    ASSERT_EQ(received.size(), 2u);
    // Each names its sender as the kernel saw it.
    EXPECT_EQ(received[0], (Notification{"a", info({{"url", "lumivale://on"}}), ::getpid()}));
    EXPECT_EQ(received[1], (Notification{"a", std::nullopt, ::getpid()}));
    // Counts accepted datagrams, not observer calls: "b" is included, so the count is 3 while two
    // notifications were received.
    EXPECT_EQ(center.counts().dispatched, 3u);
}

TEST_F(DatagramChannel, PostingWithoutAReceiverReturnsAtOnce) {
    // No folder at all, a folder not yet made and a folder whose socket is gone give the same
    // outcome, so a poster need not tell them apart.
    EXPECT_EQ(DatagramPoster(std::nullopt).post({"a", std::nullopt}), PostOutcome::noReceiver);
    EXPECT_EQ(DatagramPoster(folder).post({"a", std::nullopt}), PostOutcome::noReceiver); // no folder yet
    { DatagramNotificationCenter center(folder); } // the socket file is removed with the center
    EXPECT_EQ(DatagramPoster(folder).post({"a", std::nullopt}), PostOutcome::noReceiver);
}

TEST_F(DatagramChannel, ReplacesAStaleSocketButNotALiveReceiver) {
    // Held in an optional so that the test can destroy it midway. While it lives, a second center
    // on the same folder has to throw instead of taking over the path.
    std::optional<DatagramNotificationCenter> first(std::in_place, folder);
    EXPECT_THROW(DatagramNotificationCenter second(folder), ChannelError);

    // A receiver that died without cleaning up leaves a socket that refuses connections.
    const int stale = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // The first center must go before the bind below, which would fail with EADDRINUSE while its
    // socket file exists. The folder stays behind, and the bind needs it.
    first.reset();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, channelSocketPath(folder).c_str());
    // Binding creates the socket file, and closing the descriptor does not remove it. That leaves
    // a path with no receiver behind it.
    ASSERT_EQ(::bind(stale, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(stale);

    DatagramNotificationCenter replacement(folder);
    int calls = 0;
    const auto observation = replacement.addObserver("a", [&](const Notification&) { ++calls; });
    EXPECT_EQ(DatagramPoster(folder).post({"a", std::nullopt}), PostOutcome::delivered);
    replacement.dispatchPending();
    EXPECT_EQ(calls, 1);
}

TEST_F(DatagramChannel, ClosesAFolderOfItsOwnOpenToOthersButRefusesALink) {
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    // The umask may have cut the mode given to mkdir; chmod sets the bits exactly.
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    DatagramNotificationCenter center(folder);
    EXPECT_TRUE(isPrivateFolder(folder, ::geteuid()));
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    // The folder was opened again after the center started, so this time it is the poster that has
    // to close it before sending.
    EXPECT_EQ(DatagramPoster(folder).post({"a", std::nullopt}), PostOutcome::delivered);
    EXPECT_TRUE(isPrivateFolder(folder, ::geteuid()));

    std::filesystem::create_directory(runtime.path() / "real");
    ASSERT_EQ(::chmod((runtime.path() / "real").c_str(), 0755), 0);
    std::filesystem::create_directory_symlink(runtime.path() / "real", runtime.path() / "link");
    // The target belongs to this user as well, so ownership cannot give the link away: the link
    // itself has to be examined, not what it leads to.
    EXPECT_FALSE(isPrivateFolder(runtime.path() / "link", ::geteuid()));
    EXPECT_EQ(closeFolderToOthers(runtime.path() / "link", ::geteuid()), FolderPrivacy::notClosable);
    EXPECT_EQ(closeFolderToOthers(runtime.path() / "none", ::geteuid()), FolderPrivacy::missing);
    EXPECT_THROW(DatagramNotificationCenter linked(runtime.path() / "link"), ChannelError);
    EXPECT_EQ(DatagramPoster(runtime.path() / "link").post({"a", std::nullopt}), PostOutcome::noReceiver);
    struct stat status {};
    ASSERT_EQ(::stat((runtime.path() / "real").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0755u); // what a link points at is never changed
}

TEST_F(DatagramChannel, DropsDatagramsOfAnotherUser) {
    // The receiver accepts only the given sender; this process then counts as another user.
    DatagramNotificationCenter center(folder, ::geteuid(), ::geteuid() + 1);
    int calls = 0;
    const auto observation = center.addObserver("a", [&](const Notification&) { ++calls; });
    // The sender still sees `delivered`, because the datagram was queued. The refusal comes when
    // the center reads it, and shows only in the `foreign` count.
    EXPECT_EQ(DatagramPoster(folder).post({"a", std::nullopt}), PostOutcome::delivered);
    center.dispatchPending();
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(center.counts().foreign, 1u);
}

TEST_F(DatagramChannel, DropsDatagramsSentWithAnotherUsersCredentials) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root may send credentials of another user";
    DatagramNotificationCenter center(folder);
    int calls = 0;
    const auto observation = center.addObserver("a", [&](const Notification&) { ++calls; });

    const int sender = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, center.socketPath().c_str());
    std::string bytes = encodeDatagram({"a", std::nullopt});
    iovec data{bytes.data(), bytes.size()};
    // The buffer is aligned for the cmsghdr at its start. CMSG_SPACE includes the trailing padding
    // and sizes the buffer, while CMSG_LEN below leaves it out and gives the length of the
    // message.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))] = {};
    msghdr message{};
    message.msg_name = &address;
    message.msg_namelen = sizeof address;
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    // CMSG_FIRSTHDR reads msg_control and msg_controllen, so both have to be set before this line.
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_CREDENTIALS;
    header->cmsg_len = CMSG_LEN(sizeof(ucred));
    // The kernel checks these credentials on sending. The pid is this process's own, and only the
    // uid and gid differ, which takes the root rights tested for above.
    const ucred nobody{::getpid(), 65534, 65534};
    std::memcpy(CMSG_DATA(header), &nobody, sizeof nobody);
    ASSERT_EQ(::sendmsg(sender, &message, 0), static_cast<ssize_t>(bytes.size())) << std::strerror(errno);
    ::close(sender);

    center.dispatchPending();
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(center.counts().foreign, 1u);
}

TEST_F(DatagramChannel, DropsOversizeAndMalformedDatagrams) {
    DatagramNotificationCenter center(folder);
    int calls = 0;
    const auto observation = center.addObserver("a", [&](const Notification&) { ++calls; });

    // The poster refuses to send what the receiver would not take.
    const std::string large(maxDatagramSize, 'x');
    // The padding alone fills maxDatagramSize, so the name and the JSON around it push the
    // datagram over the limit. The outcome is `dropped`, not `noReceiver`, since a center is
    // listening.
    EXPECT_EQ(DatagramPoster(folder).post({"a", info({{"pad", large}})}), PostOutcome::dropped);

    const int sender = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // A datagram has to fit the send buffer whole, or sendto fails with EMSGSIZE and the
    // receiver's own size check is never reached.
    int bufferSize = 4 * maxDatagramSize;
    ::setsockopt(sender, SOL_SOCKET, SO_SNDBUF, &bufferSize, sizeof bufferSize);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, center.socketPath().c_str());
    const auto send = [&](const std::string& bytes) {
        return ::sendto(sender, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&address),
                        sizeof address);
    };
    std::string oversize = R"({"name":"a","userInfo":{"pad":")";
    // Valid JSON with an observed name, so size is the only reason to refuse it.
    oversize += std::string(maxDatagramSize, 'x') + "\"}}";
    ASSERT_EQ(send(oversize), static_cast<ssize_t>(oversize.size())) << std::strerror(errno);
    ASSERT_GT(send("not json"), 0);
    // Queued last on purpose: the single call expected below shows that the two bad datagrams
    // before it do not stop the reading.
    ASSERT_GT(send(R"({"name":"a"})"), 0);
    ::close(sender);

    center.dispatchPending();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(center.counts().oversize, 1u);
    EXPECT_EQ(center.counts().malformed, 1u);
}

TEST_F(DatagramChannel, PostingNeverBlocksOnAFullQueue) {
    DatagramNotificationCenter center(folder);
    DatagramPoster poster(folder);
    int delivered = 0, dropped = 0;
    // Nothing is dispatched, so the queue fills up. The loop stops at the first drop, which is why
    // `dropped` has to be exactly 1; a queue that took all 2000 would leave it at 0 and fail the
    // test.
    for (int i = 0; i < 2000 && dropped == 0; ++i)
        (poster.post({"a", info({{"pad", std::string(1000, 'x')}})}) == PostOutcome::delivered ? delivered : dropped)++;
    EXPECT_GT(delivered, 0);
    EXPECT_EQ(dropped, 1);
}

TEST(ObserverTable, RegistrationOrderAndRemovalDuringDispatch) {
    ObserverTable table;
    std::vector<std::string> calls;
    std::vector<Observation> observations;
    Observation second;
    // The first observer removes the second in the middle of a dispatch. `second` is captured by
    // reference and filled in only afterwards, before the dispatch runs.
    observations.push_back(table.add("x", [&](const Notification&) {
        calls.push_back("first");
        second.reset();
    }));
    second = table.add("x", [&](const Notification&) { calls.push_back("second"); });
    observations.push_back(table.add("y", [&](const Notification&) { calls.push_back("other"); }));
    // An observer that throws must neither end the dispatch nor lose its registration: "last" is
    // still called, and the final count is 5 - 1 = 4, less only the one removed.
    observations.push_back(table.add("x", [&](const Notification&) { throw std::runtime_error("observer fails"); }));
    observations.push_back(table.add("x", [&](const Notification&) { calls.push_back("last"); }));

    // One name per registration, in order, with duplicates kept.
    EXPECT_EQ(table.names(), (std::vector<std::string>{"x", "x", "y", "x", "x"}));
    table.dispatch({"x", std::nullopt});
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "last"}));
    EXPECT_EQ(table.count(), 4u);
}

TEST(InProcessNotificationCenter, DeliversAtOnceAndRecordsPosts) {
    InProcessNotificationCenter center;
    EXPECT_EQ(center.post({"a", std::nullopt}), PostOutcome::noReceiver);
    int calls = 0;
    auto observation = center.addObserver("a", [&](const Notification&) { ++calls; });
    // The observer runs inside post, with no dispatchPending in between.
    EXPECT_EQ(center.post({"a", std::nullopt}), PostOutcome::delivered);
    observation.reset();
    center.post({"a", std::nullopt});
    EXPECT_EQ(calls, 1);
    // Posts that found no receiver are recorded too: one before the observer was added, one while
    // it was there and one after its reset.
    EXPECT_EQ(center.posted.size(), 3u);
}

} // namespace
} // namespace lumivale::notifications
