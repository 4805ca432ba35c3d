/*
 * Tests an object that binds a socket to a path and later removes the socket file, but only while
 * the path still names the file it made. Ownership moves with the object, and a failed bind owns
 * nothing, so whatever was at the path stays. The address helper underneath refuses paths that do
 * not fit into sun_path.
 */
#include "Platform/FileDescriptor/BoundSocketPath.h"
#include "Platform/FileDescriptor/UniqueFd.h"
#include "Platform/FileDescriptor/UnixSocketAddress.h"
#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <cerrno>
#include <fstream>

namespace lumivale {
namespace {

UniqueFd datagramSocket() { return UniqueFd(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0)); }

class BoundSocketPathTest : public ::testing::Test {
protected:
    testing::TemporaryFolder folder;
    std::filesystem::path path = folder / "socket";
};

TEST_F(BoundSocketPathTest, RemovesItsOwnFileOnlyWhileThePathStillNamesIt) {
    const auto first = datagramSocket();
    {
        // The result holds the bound path, so leaving the block destroys both and removes the
        // file.
        auto result = BoundSocketPath::bind(first.get(), path);
        ASSERT_TRUE(result.ok());
        EXPECT_TRUE(std::filesystem::is_socket(path));
    }
    EXPECT_FALSE(std::filesystem::exists(path)); // the result went, and took its file

    const auto again = datagramSocket();
    auto ours = BoundSocketPath::bind(again.get(), path);
    ASSERT_TRUE(ours.ok());
    // A successor removes the stale file and binds its own at the same path.
    std::filesystem::remove(path);
    const auto second = datagramSocket();
    auto successor = BoundSocketPath::bind(second.get(), path);
    ASSERT_TRUE(successor.ok());
    // The path now names the successor's file, so there is nothing of its own to remove, and that
    // counts as success.
    EXPECT_EQ(ours.value().remove(), 0);
    EXPECT_TRUE(std::filesystem::is_socket(path)) << "the successor's socket was removed";

    BoundSocketPath moved = std::move(successor.value());
    // Assigning over an object releases what it still holds, so the file surviving this line shows
    // that the move handed over ownership.
    successor.value() = BoundSocketPath(); // the moved-from one owns nothing
    EXPECT_TRUE(std::filesystem::is_socket(path));
    EXPECT_EQ(moved.remove(), 0);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(moved.remove(), 0); // once only, and gone is no failure
}

TEST_F(BoundSocketPathTest, FailuresLeaveWhatIsThereAlone) {
    std::ofstream(path) << "someone's file";
    const auto socket = datagramSocket();
    {
        // The failed result is destroyed at the end of the block, before the check that the file
        // is still there.
        const auto taken = BoundSocketPath::bind(socket.get(), path);
        ASSERT_FALSE(taken.ok());
        EXPECT_EQ(taken.error(), (SystemCallError{"bind", EADDRINUSE}));
    }
    EXPECT_TRUE(std::filesystem::is_regular_file(path));

    const auto tooLong = folder.path() / std::string(120, 'x');
    const auto result = BoundSocketPath::bind(socket.get(), tooLong);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().code, ENAMETOOLONG);
    EXPECT_FALSE(std::filesystem::exists(tooLong));
}

TEST(UnixSocketAddress, RefusesPathsThatDoNotFit) {
    // One byte is kept for the terminating zero: on Linux sun_path has 108 bytes, so 107
    // characters fit and 108 do not.
    const std::string fits(sizeof(sockaddr_un::sun_path) - 1, 'a');
    ASSERT_TRUE(unixSocketAddress(fits));
    EXPECT_EQ(std::string(unixSocketAddress(fits)->sun_path), fits);
    EXPECT_EQ(unixSocketAddress(fits + "a"), std::nullopt);
    EXPECT_EQ(unixSocketAddress(""), std::nullopt);
}

} // namespace
} // namespace lumivale
