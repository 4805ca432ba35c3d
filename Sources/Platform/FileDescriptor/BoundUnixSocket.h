// A Unix socket bound to a path in the file system, and the one way to fill in such an address.
//
// The socket owns its descriptor and remembers the file its bind made (device and inode). On the
// way out it removes the path only while the path still names that file: a successor that bound
// the same path meanwhile keeps its socket.
#pragma once

#include "Platform/FileDescriptor/UniqueFd.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace lumivale {

// The address of a Unix socket at `path`; absent when the path is empty or too long for the
// address, which would otherwise cut it short silently and name another socket.
inline std::optional<sockaddr_un> unixSocketAddress(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string& text = path.native();
    if (text.empty() || text.size() >= sizeof address.sun_path) return std::nullopt;
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return address;
}

class BoundUnixSocket {
public:
    // Why binding failed: the step ("bind", "inspect") and its errno. A path too long for the
    // address fails at "bind" with ENAMETOOLONG.
    struct Failure {
        std::string step;
        int error = 0;
    };

    BoundUnixSocket() = default;
    BoundUnixSocket(BoundUnixSocket&& other) noexcept
        : fd_(std::move(other.fd_)), path_(std::exchange(other.path_, {})), file_(std::exchange(other.file_, {})) {}
    BoundUnixSocket& operator=(BoundUnixSocket&& other) noexcept {
        if (this != &other) {
            removePath();
            fd_ = std::move(other.fd_);
            path_ = std::exchange(other.path_, {});
            file_ = std::exchange(other.file_, {});
        }
        return *this;
    }
    ~BoundUnixSocket() { removePath(); }

    // Binds `fd` to `path`. On failure `fd` is closed and no file is left at the path by us.
    static std::variant<BoundUnixSocket, Failure> bind(UniqueFd fd, std::filesystem::path path) {
        const auto address = unixSocketAddress(path);
        if (!address) return Failure{"bind", ENAMETOOLONG};
        if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0)
            return Failure{"bind", errno};
        BoundUnixSocket socket;
        socket.fd_ = std::move(fd);
        socket.path_ = std::move(path);
        struct stat made {};
        // lstat: the path itself, never a link someone put in its place.
        if (::lstat(socket.path_.c_str(), &made) != 0) {
            const int error = errno;
            ::unlink(socket.path_.c_str()); // ours: we bound it a moment ago
            socket.path_.clear();
            return Failure{"inspect", error};
        }
        socket.file_ = std::make_pair(made.st_dev, made.st_ino);
        return socket;
    }

    int fd() const { return fd_.get(); }
    const std::filesystem::path& path() const { return path_; }
    explicit operator bool() const { return static_cast<bool>(fd_); }

    // Closes the socket and removes its path while that is still ours.
    void reset() {
        removePath();
        fd_.reset();
    }

private:
    void removePath() {
        if (path_.empty() || !file_) return;
        struct stat current {};
        if (::lstat(path_.c_str(), &current) == 0 && current.st_dev == file_->first && current.st_ino == file_->second)
            ::unlink(path_.c_str());
        path_.clear();
        file_.reset();
    }

    UniqueFd fd_;
    std::filesystem::path path_;
    std::optional<std::pair<dev_t, ino_t>> file_;
};

} // namespace lumivale
