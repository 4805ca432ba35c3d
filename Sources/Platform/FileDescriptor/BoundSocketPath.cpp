/*
 * Binding records the device and inode that lstat reports for the new socket file, and removal
 * compares them before it unlinks. An empty path means nothing is owned, so moving from an object
 * or removing its file empties it. The descriptor stays with the caller and is not closed here.
 */
#include "Platform/FileDescriptor/BoundSocketPath.h"

#include "Platform/FileDescriptor/UnixSocketAddress.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace lumivale {

SystemCallResult<BoundSocketPath> BoundSocketPath::bind(int fd, const std::filesystem::path& path) {
    const auto address = unixSocketAddress(path);
    // An empty path ends here too, with the same ENAMETOOLONG.
    if (!address) return SystemCallError{"bind", ENAMETOOLONG};
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0)
        return SystemCallError{"bind", errno};
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        // Saved first, because the unlink below may overwrite errno.
        const int error = errno;
        // Just made by this bind, but without its identity it could not be told from a successor's.
        ::unlink(path.c_str());
        return SystemCallError{"inspect", error};
    }
    return BoundSocketPath(path, status.st_dev, status.st_ino);
}

BoundSocketPath::BoundSocketPath(BoundSocketPath&& other) noexcept
    : path_(std::exchange(other.path_, {})), device_(other.device_), inode_(other.inode_) {}

BoundSocketPath& BoundSocketPath::operator=(BoundSocketPath&& other) noexcept {
    if (this != &other) {
        // Must precede the assignments, which overwrite what identifies the old file.
        static_cast<void>(remove());
        path_ = std::exchange(other.path_, {});
        device_ = other.device_;
        inode_ = other.inode_;
    }
    return *this;
}

int BoundSocketPath::remove() noexcept {
    if (path_.empty()) return 0;
    // Emptied before the system calls, so a removal that fails is not tried again by the
    // destructor.
    const std::filesystem::path path = std::exchange(path_, {});
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return errno == ENOENT ? 0 : errno;
    if (status.st_dev != device_ || status.st_ino != inode_) return 0; // a successor's now
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return errno;
    return 0;
}

} // namespace lumivale
