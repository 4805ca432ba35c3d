#include "Platform/FileSystem/FileSystem.h"

#include "Platform/FileSystem/ExecutableFile.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace lumivale {

namespace {

FileError lastError(const std::filesystem::path& path = {}, std::string verb = {}) {
    return FileError::fromErrno(errno, path, std::move(verb));
}

std::string sizeText(std::size_t bytes) {
    constexpr std::size_t mebibyte = 1024 * 1024;
    if (bytes % mebibyte == 0) return std::to_string(bytes / mebibyte) + " MiB";
    return std::to_string(bytes) + " bytes";
}

} // namespace

FileSystem& linuxFileSystem() {
    static LinuxFileSystem instance; // holds no state
    return instance;
}

std::optional<std::string> LinuxFileSystem::readSymbolicLink(const std::filesystem::path& path) {
    std::string buffer(256, '\0');
    while (true) {
        const ssize_t length = ::readlink(path.c_str(), buffer.data(), buffer.size());
        if (length < 0) return std::nullopt;
        if (static_cast<std::size_t>(length) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(length));
            return buffer;
        }
        buffer.resize(buffer.size() * 2); // possibly truncated: read again with more room
    }
}

bool LinuxFileSystem::exists(const std::filesystem::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

FileResult<FileContents> FileSystem::readRegularFile(const std::filesystem::path& path, std::size_t maxBytes) {
    auto fd = openRegularFile(path);
    if (!fd.ok()) return fd.error();
    return readOpenFile(fd.value().get(), path, maxBytes); // closing a file only read reports nothing
}

std::optional<FileStamp> LinuxFileSystem::stamp(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    const auto nanoseconds = [](const timespec& time) {
        return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + static_cast<std::int64_t>(time.tv_nsec);
    };
    return FileStamp{.device = static_cast<std::uint64_t>(info.st_dev),
                     .inode = static_cast<std::uint64_t>(info.st_ino),
                     .size = static_cast<std::int64_t>(info.st_size),
                     .modifiedNanoseconds = nanoseconds(info.st_mtim),
                     .changedNanoseconds = nanoseconds(info.st_ctim)};
}

FileResult<UniqueFd> LinuxFileSystem::openRegularFile(const std::filesystem::path& path) {
    // Non-blocking so that a FIFO at the path cannot stall the caller; refused below anyway.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    // Without waiting, an open that would break another program's lease on the file fails at once.
    if (!fd && errno == EWOULDBLOCK)
        return FileError(EWOULDBLOCK, "another program holds the file; try again", path, "open");
    if (!fd) return lastError(path, "open");
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return lastError(path, "read");
    if (!S_ISREG(info.st_mode)) return FileError(0, "not a regular file", path, "read");
    return fd;
}

FileResult<FileContents> LinuxFileSystem::readOpenFile(int fd, const std::filesystem::path& path,
                                                       std::size_t maxBytes) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return lastError(path, "read");
    const std::string tooLarge = "larger than " + sizeText(maxBytes);
    if (info.st_size < 0 || static_cast<std::uintmax_t>(info.st_size) > maxBytes)
        return FileError(0, tooLarge, path, "read");

    FileContents contents;
    contents.permissions = static_cast<std::uint16_t>(info.st_mode & 07777);
    contents.owner = FileOwner{info.st_uid, info.st_gid};
    contents.bytes.resize(static_cast<std::size_t>(info.st_size));
    std::size_t filled = 0;
    while (true) {
        // The file may grow while it is read; room for one byte more tells when it is too large.
        if (filled == contents.bytes.size()) contents.bytes.resize(std::min(filled + 65536, maxBytes + 1));
        const ssize_t count =
            ::pread(fd, contents.bytes.data() + filled, contents.bytes.size() - filled, static_cast<off_t>(filled));
        if (count < 0) {
            if (errno == EINTR) continue;
            return lastError(path, "read");
        }
        if (count == 0) break;
        filled += static_cast<std::size_t>(count);
        if (filled > maxBytes) return FileError(0, tooLarge, path, "read");
    }
    contents.bytes.resize(filled);
    return contents;
}

ReadLease LinuxFileSystem::takeReadLease(int fd) {
    // The kernel tells a lease's holder of a writer that waits with a signal, SIGIO unless another
    // is set. SIGIO would end this process, so SIGURG is sent instead: it is ignored unless a
    // process asks for it (nothing here does), and writerWaiting asks the kernel directly.
    if (::fcntl(fd, F_SETSIG, SIGURG) != 0) return ReadLease::unavailable;
    if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0) return ReadLease::held;
    return errno == EAGAIN ? ReadLease::openForWriting : ReadLease::unavailable;
}

bool LinuxFileSystem::writerWaiting(int fd) {
    // A lease being broken for a writer reads as what it is to become: no lease.
    return ::fcntl(fd, F_GETLEASE) != F_RDLCK;
}

std::optional<FileError> LinuxFileSystem::createDirectories(const std::filesystem::path& path) {
    if (path.empty()) return std::nullopt; // the current folder
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (error) return FileError(error.value(), error.message(), path, "create");
    return std::nullopt;
}

std::optional<FileError> createPrivateFolders(const std::filesystem::path& folder, FolderUse use) {
    std::filesystem::path partial;
    for (const auto& component : folder) {
        partial /= component;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
            return FileError::fromErrno(errno, partial, "create");
    }
    return checkFolder(folder, use);
}

std::optional<FileError> checkFolder(const std::filesystem::path& folder, FolderUse use) {
    const std::filesystem::path path = folder.empty() ? "." : folder;
    struct stat info {};
    const int result = use == FolderUse::own ? ::lstat(path.c_str(), &info) : ::stat(path.c_str(), &info);
    if (result != 0) return lastError(path, "use");
    if (S_ISLNK(info.st_mode))
        return FileError(0, "it is a symbolic link, not a folder of this user's own", path, "use");
    if (!S_ISDIR(info.st_mode)) return FileError::fromErrno(ENOTDIR, path, "use");
    if (info.st_uid != ::geteuid())
        return FileError(0, "it belongs to user " + std::to_string(info.st_uid) + ", not to this user", path, "use");
    return std::nullopt;
}

FileResult<std::vector<std::string>> LinuxFileSystem::folderEntries(const std::filesystem::path& path) {
    const std::filesystem::path folder = path.empty() ? "." : path;
    std::unique_ptr<DIR, int (*)(DIR*)> directory(::opendir(folder.c_str()), ::closedir);
    if (!directory) return lastError(folder, "read");
    std::vector<std::string> names;
    while (true) {
        errno = 0;
        const dirent* entry = ::readdir(directory.get());
        if (!entry) break;
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    if (errno != 0) return lastError(folder, "read");
    return names;
}

FileResult<UniqueFd> LinuxFileSystem::createExclusive(const std::filesystem::path& path, std::uint16_t permissions) {
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, permissions));
    if (!fd) return lastError(path, "create");
    // A cleanup holds the lock only while it removes the file, so this wait is short. A file system
    // without locks (some FUSE ones) gets its file all the same; a cleanup cannot lock such files
    // either, so it never removes them.
    int locked = 0;
    do {
        locked = ::flock(fd.get(), LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return lastError(path, "create");
    if (info.st_nlink == 0) return FileError(ENOENT, "removed by a cleanup as it was made", path, "create");
    return fd;
}

FileResult<UniqueFd> LinuxFileSystem::duplicate(int fd) {
    UniqueFd copy(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    if (!copy) return lastError();
    return copy;
}

FileResult<std::size_t> LinuxFileSystem::write(int fd, std::string_view bytes) {
    while (true) {
        const ssize_t count = ::write(fd, bytes.data(), bytes.size());
        if (count >= 0) return static_cast<std::size_t>(count);
        if (errno != EINTR) return lastError();
    }
}

std::optional<FileError> LinuxFileSystem::setPermissions(int fd, std::uint16_t permissions) {
    if (::fchmod(fd, permissions) != 0) return lastError();
    return std::nullopt;
}

std::optional<FileError> LinuxFileSystem::setOwner(int fd, FileOwner owner) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return lastError();
    if (info.st_uid == owner.user && info.st_gid == owner.group) return std::nullopt;
    if (::fchown(fd, owner.user, owner.group) != 0) return lastError();
    return std::nullopt;
}

std::optional<FileError> LinuxFileSystem::sync(int fd) {
    if (::fsync(fd) != 0) return lastError();
    return std::nullopt;
}

std::optional<FileError> LinuxFileSystem::close(UniqueFd fd) {
    // Not retried on EINTR: Linux has released the descriptor either way.
    if (::close(fd.release()) != 0) return lastError();
    return std::nullopt;
}

std::optional<FileError> LinuxFileSystem::rename(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) return lastError(to, "replace");
    return std::nullopt;
}

std::optional<FileError> LinuxFileSystem::renameNoReplace(const std::filesystem::path& from,
                                                          const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0)
        return lastError(to, "replace");
    return std::nullopt;
}

std::optional<FileError> LinuxFileSystem::exchange(const std::filesystem::path& first,
                                                   const std::filesystem::path& second) {
    if (::renameat2(AT_FDCWD, first.c_str(), AT_FDCWD, second.c_str(), RENAME_EXCHANGE) != 0)
        return lastError(second, "replace");
    return std::nullopt;
}

std::optional<FileError> LinuxFileSystem::remove(const std::filesystem::path& path) {
    if (::unlink(path.c_str()) != 0) return lastError(path, "remove");
    return std::nullopt;
}

bool LinuxFileSystem::removeAbandoned(const std::filesystem::path& path) {
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK));
    if (!fd) return false;
    struct stat opened {};
    if (::fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode)) return false;
    // A live writer holds the lock until its file has been renamed.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return false;
    // The name must still be the file checked: removing by name is not tied to the descriptor.
    struct stat named {};
    if (::lstat(path.c_str(), &named) != 0 || named.st_dev != opened.st_dev || named.st_ino != opened.st_ino)
        return false;
    return ::unlink(path.c_str()) == 0;
}

std::optional<FileError> LinuxFileSystem::syncDirectory(const std::filesystem::path& path) {
    const std::filesystem::path folder = path.empty() ? "." : path;
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) return lastError(folder, "open");
    // Some file systems cannot sync a folder (EINVAL); their renames need nothing more.
    if (::fsync(fd.get()) != 0 && errno != EINVAL) return lastError(folder, "sync");
    if (::close(fd.release()) != 0) return lastError(folder, "sync");
    return std::nullopt;
}

std::vector<ExtendedAttribute> LinuxFileSystem::extendedAttributes(const std::filesystem::path& path) {
    std::vector<ExtendedAttribute> attributes;
    const ssize_t listSize = ::listxattr(path.c_str(), nullptr, 0);
    if (listSize <= 0) return attributes;
    std::string names(static_cast<std::size_t>(listSize), '\0');
    // A list that changed size meanwhile is not trusted.
    if (::listxattr(path.c_str(), names.data(), names.size()) != listSize) return attributes;
    std::size_t start = 0;
    while (start < names.size()) {
        auto end = names.find('\0', start);
        if (end == std::string::npos) end = names.size();
        std::string name = names.substr(start, end - start);
        start = end + 1;
        if (name.empty()) continue;
        const ssize_t valueSize = ::getxattr(path.c_str(), name.c_str(), nullptr, 0);
        if (valueSize < 0) continue;
        std::string value(static_cast<std::size_t>(valueSize), '\0');
        if (::getxattr(path.c_str(), name.c_str(), value.data(), value.size()) != valueSize) continue;
        attributes.push_back({std::move(name), std::move(value)});
    }
    return attributes;
}

void LinuxFileSystem::setExtendedAttribute(const std::filesystem::path& path, const ExtendedAttribute& attribute) {
    // Best effort by design: attributes the user may not set (for example security labels) or a
    // file system without attributes must not stop the write.
    const int result =
        ::setxattr(path.c_str(), attribute.name.c_str(), attribute.value.data(), attribute.value.size(), 0);
    static_cast<void>(result);
}

bool LinuxFileSystem::isExecutableFile(const std::string& path) { return lumivale::isExecutableFile(path); }

std::string LinuxFileSystem::randomToken() {
    std::uint32_t random = 0;
    ssize_t got = -1;
    do {
        got = ::getrandom(&random, sizeof random, 0);
    } while (got < 0 && errno == EINTR);
    if (got != static_cast<ssize_t>(sizeof random)) {
        // Without the kernel's randomness the name only needs to differ between attempts: creation is
        // exclusive, so a clash fails cleanly.
        random = static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                 static_cast<std::uint32_t>(getpid());
    }
    static constexpr char hex[] = "0123456789abcdef";
    std::string token(8, '0');
    for (int i = 7; i >= 0; --i, random >>= 4) token[static_cast<std::size_t>(i)] = hex[random & 0xF];
    return token;
}

} // namespace lumivale
