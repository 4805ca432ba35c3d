// SystemdDescriptorStore against a stand-in for the service manager's notification socket.
#include "Platform/ServiceManager/SystemdDescriptorStore.h"
#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace lumivale {
namespace {

using testing::TemporaryFolder;

// Reads every message with its descriptors and closes them, as the manager closes a barrier's
// descriptor once it has acted on everything sent before it. NOTIFY_SOCKET names it while it lives.
class FakeNotifySocket {
public:
    // One datagram and the inodes of the descriptors that came with it. A descriptor gets a new
    // number when it is passed over a socket, while its inode stays the same and can still be
    // compared after the descriptor is closed.
    struct Message {
        std::string text;
        std::vector<ino_t> inodes;
    };

    // The reader thread starts last, once the socket is bound. The environment variable belongs to
    // the whole process, so only one of these can be in use at a time.
    FakeNotifySocket() {
        const std::string path = folder / "notify";
        socket_ = UniqueFd{::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0)};
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        if (::bind(socket_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("bind");
        ::setenv("NOTIFY_SOCKET", path.c_str(), 1);
        reader_ = std::thread([this] { read(); });
    }
    // The write wakes the reader out of its endless poll. The join has to come before the members
    // go, since the thread uses them and destroying a joinable std::thread ends the program.
    ~FakeNotifySocket() {
        ::unsetenv("NOTIFY_SOCKET");
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(stop_.get(), &one, sizeof one);
        reader_.join();
    }

    // Returns a copy made under the lock, as the reader may be adding to the list meanwhile.
    std::vector<Message> messages() {
        std::lock_guard lock{mutex_};
        return messages_;
    }

private:
    void read() {
        for (;;) {
            pollfd watched[2] = {{socket_.get(), POLLIN, 0}, {stop_.get(), POLLIN, 0}};
            // The stop signal wins over waiting messages: when both are ready, the loop ends
            // without reading more.
            if (::poll(watched, 2, -1) < 0 || watched[1].revents) return;
            char text[4096];
            alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 8)];
            iovec data{text, sizeof text};
            // Built afresh in each round, because recvmsg overwrites the control length with the
            // size it received.
            msghdr message{};
            message.msg_iov = &data;
            message.msg_iovlen = 1;
            message.msg_control = control;
            message.msg_controllen = sizeof control;
            const ssize_t size = ::recvmsg(socket_.get(), &message, MSG_CMSG_CLOEXEC);
            if (size < 0) return;
            Message received{std::string(text, static_cast<std::size_t>(size)), {}};
            // Declared before the lock, so destroyed after it: the mutex is already free when the
            // descriptors close and a waiting sender goes on.
            std::vector<UniqueFd> descriptors;
            for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
                if (header->cmsg_type != SCM_RIGHTS) continue;
                // The length includes the header. With two descriptors on a 64-bit system it is
                // 24, less 16 for the header leaves 8 bytes, or two ints.
                const auto count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
                for (std::size_t i = 0; i < count; ++i) {
                    int fd = -1;
                    // Copied bytewise, so nothing depends on how the payload is aligned for an
                    // int.
                    std::memcpy(&fd, CMSG_DATA(header) + i * sizeof(int), sizeof fd);
                    descriptors.emplace_back(fd);
                    struct stat status {};
                    ::fstat(fd, &status);
                    received.inodes.push_back(status.st_ino);
                }
            }
            // Recorded before the descriptors close: closing a barrier's lets the sender go on.
            std::lock_guard lock{mutex_};
            messages_.push_back(std::move(received));
        }
    }

    TemporaryFolder folder;
    UniqueFd socket_;
    // The counter starts at zero, so it does not become readable until the destructor writes to
    // it.
    UniqueFd stop_{::eventfd(0, EFD_CLOEXEC)};
    std::mutex mutex_;
    std::vector<Message> messages_;
    // Started in the constructor's body, when the members it uses already exist.
    std::thread reader_;
};

ino_t inodeOf(int fd) {
    struct stat status {};
    ::fstat(fd, &status);
    return status.st_ino;
}

TEST(SystemdDescriptorStore, StoresAndRemovesByNameEachFollowedByABarrier) {
    FakeNotifySocket manager;
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    UniqueFd readEnd{ends[0]}, writeEnd{ends[1]};

    SystemdDescriptorStore store({});
    EXPECT_TRUE(store.store("sleep-inhibitor", writeEnd.get()).ok());
    EXPECT_TRUE(store.remove("sleep-inhibitor").ok());

    // No wait is needed here: each call returns after its barrier closed, and the reader records a
    // message before closing its descriptors. Two calls with a barrier each make four messages.
    const auto messages = manager.messages();
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[0].text, "FDSTORE=1\nFDNAME=sleep-inhibitor");
    EXPECT_EQ(messages[0].inodes, std::vector<ino_t>{inodeOf(writeEnd.get())});
    EXPECT_EQ(messages[1].text, "BARRIER=1");
    EXPECT_EQ(messages[2].text, "FDSTOREREMOVE=1\nFDNAME=sleep-inhibitor");
    // Removal goes by name alone, so no descriptor travels with it.
    EXPECT_TRUE(messages[2].inodes.empty());
    EXPECT_EQ(messages[3].text, "BARRIER=1");
}

TEST(SystemdDescriptorStore, RefusesBadNamesAndReportsAManagerThatIsNotThere) {
    {
        FakeNotifySocket manager;
        SystemdDescriptorStore store({});
        // The message is made of lines, so a line break in a name would start another field. Bad
        // names are refused before anything is sent, barrier included.
        for (const char* name : {"", "a:b", "line\nbreak", "blank name"}) {
            EXPECT_FALSE(store.store(name, 0).ok()) << name;
            EXPECT_FALSE(store.remove(name).ok()) << name;
        }
        EXPECT_TRUE(manager.messages().empty());
    }
    SystemdDescriptorStore store({});
    const auto error = store.remove("sleep-inhibitor");
    ASSERT_FALSE(error.ok());
    EXPECT_EQ(error.error().message, "Failed to send FDSTOREREMOVE of sleep-inhibitor: no service manager listens");
}

} // namespace
} // namespace lumivale
