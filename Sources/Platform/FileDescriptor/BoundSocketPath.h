// The file of a Unix socket that this process bound. It remembers the file's device and inode and,
// when it goes, removes the path only while the path still names that file: a successor that has
// bound its own socket there in the meantime keeps it. The path itself is inspected (lstat), never
// what a link there points to.
#pragma once

#include "Platform/SystemError/SystemCallError.h"

#include <sys/types.h>

#include <filesystem>

namespace lumivale {

class BoundSocketPath {
public:
    // Binds the socket `fd` to `path` and records the file it made, or gives the call that failed:
    // "bind", or "inspect" for the lstat of the new file. Fails with ENAMETOOLONG, before any call,
    // for a path that does not fit a socket address.
    static SystemCallResult<BoundSocketPath> bind(int fd, const std::filesystem::path& path);

    BoundSocketPath() = default; // binds nothing
    BoundSocketPath(BoundSocketPath&& other) noexcept;
    BoundSocketPath& operator=(BoundSocketPath&& other) noexcept;
    BoundSocketPath(const BoundSocketPath&) = delete;
    BoundSocketPath& operator=(const BoundSocketPath&) = delete;
    ~BoundSocketPath() { static_cast<void>(remove()); } // a destructor has no one to tell

    explicit operator bool() const { return !path_.empty(); }
    const std::filesystem::path& path() const { return path_; }

    // Removes the path now if it is still our file, and forgets it. 0, or the errno of the lstat or
    // unlink that failed (a path that is gone already is no failure).
    int remove() noexcept;

private:
    BoundSocketPath(std::filesystem::path path, dev_t device, ino_t inode)
        : path_(std::move(path)), device_(device), inode_(inode) {}

    std::filesystem::path path_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
};

} // namespace lumivale
