// Test double: the real file system with failures injected on request, and a count of the files
// it created.
#pragma once

#include "Platform/FileSystem/FileSystem.h"

#include <cerrno>
#include <functional>

namespace lumivale {

class FaultyFileSystem : public LinuxFileSystem {
public:
    std::optional<FileError> failCreate; // every exclusive create fails, as in a folder without write access
    std::optional<FileError> failWrite;  // every write call fails
    bool shortWrites = false;            // every write call writes nothing
    std::optional<FileError> failSetPermissions;
    std::optional<FileError> failSync;
    std::optional<FileError> failClose; // the descriptor is still closed
    std::optional<FileError> failSyncDirectory;
    // Fails the renames and swaps onto a destination for which this returns true.
    std::function<bool(const std::filesystem::path& to)> failRenameTo;
    std::optional<std::string> token; // a fixed temporary-file token
    // Runs before every write call, before every swap of two files.
    std::function<void(int fd)> beforeWrite;
    std::function<void(const std::filesystem::path& first, const std::filesystem::path& second)> beforeExchange;
    std::optional<FileError> failExchange;
    // Runs before every read lease is taken, with the file's descriptor.
    std::function<void(int fd)> beforeLease;
    std::optional<ReadLease> leaseAnswer; // what every read lease finds, instead of asking
    // May change what a read of an open file returns, as a read caught mid-rewrite does.
    std::function<void(std::string& bytes)> afterRead;
    int filesCreated = 0;

    FileResult<UniqueFd> createExclusive(const std::filesystem::path& path, std::uint16_t permissions) override {
        if (failCreate) return *failCreate;
        auto result = LinuxFileSystem::createExclusive(path, permissions);
        if (result.ok()) ++filesCreated;
        return result;
    }
    FileResult<std::size_t> write(int fd, std::string_view bytes) override {
        if (beforeWrite) beforeWrite(fd);
        if (failWrite) return *failWrite;
        if (shortWrites) return std::size_t{0};
        return LinuxFileSystem::write(fd, bytes);
    }
    std::optional<FileError> setPermissions(int fd, std::uint16_t permissions) override {
        if (failSetPermissions) return failSetPermissions;
        return LinuxFileSystem::setPermissions(fd, permissions);
    }
    std::optional<FileError> sync(int fd) override {
        if (failSync) return failSync;
        return LinuxFileSystem::sync(fd);
    }
    std::optional<FileError> close(UniqueFd fd) override {
        auto result = LinuxFileSystem::close(std::move(fd));
        if (failClose) return failClose;
        return result;
    }
    std::optional<FileError> rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
        if (failRenameTo && failRenameTo(to)) return FileError::fromErrno(EXDEV, to, "replace");
        return LinuxFileSystem::rename(from, to);
    }
    std::optional<FileError> renameNoReplace(const std::filesystem::path& from,
                                             const std::filesystem::path& to) override {
        if (failRenameTo && failRenameTo(to)) return FileError::fromErrno(EXDEV, to, "replace");
        return LinuxFileSystem::renameNoReplace(from, to);
    }
    std::optional<FileError> exchange(const std::filesystem::path& first,
                                      const std::filesystem::path& second) override {
        if (beforeExchange) beforeExchange(first, second);
        if (failExchange) return failExchange;
        if (failRenameTo && failRenameTo(second)) return FileError::fromErrno(EXDEV, second, "replace");
        return LinuxFileSystem::exchange(first, second);
    }
    FileResult<FileContents> readOpenFile(int fd, const std::filesystem::path& path, std::size_t maxBytes) override {
        auto contents = LinuxFileSystem::readOpenFile(fd, path, maxBytes);
        if (afterRead && contents.ok()) afterRead(contents.value().bytes);
        return contents;
    }
    ReadLease takeReadLease(int fd) override {
        if (beforeLease) beforeLease(fd);
        return leaseAnswer ? *leaseAnswer : LinuxFileSystem::takeReadLease(fd);
    }
    std::optional<FileError> syncDirectory(const std::filesystem::path& path) override {
        if (failSyncDirectory) return failSyncDirectory;
        return LinuxFileSystem::syncDirectory(path);
    }
    std::string randomToken() override { return token ? *token : LinuxFileSystem::randomToken(); }
};

// An I/O error as a failing call reports it.
inline FileError ioError() { return FileError::fromErrno(EIO); }

} // namespace lumivale
