// The file-system calls of atomic file replacement and of the editors of users' files, behind one
// small interface so that tests can inject failures (FaultyFileSystem.h). Failures are FileError
// values; those of calls given a path name it.
#pragma once

#include "Platform/FileDescriptor/UniqueFd.h"
#include "Platform/FileSystem/FileError.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumivale {

// The bytes of a regular file and its permission bits.
struct FileContents {
    std::string bytes;
    std::uint16_t permissions = 0;
};

struct ExtendedAttribute {
    std::string name;
    std::string value;

    friend bool operator==(const ExtendedAttribute&, const ExtendedAttribute&) = default;
};

class FileSystem {
public:
    virtual ~FileSystem() = default;

    // The destination text of the symbolic link at the path; absent when the path is no link or
    // cannot be read as one.
    virtual std::optional<std::string> readSymbolicLink(const std::filesystem::path& path) = 0;
    // Whether anything is at the path (a dangling symbolic link counts).
    virtual bool exists(const std::filesystem::path& path) = 0;
    // Reads a whole regular file of at most maxBytes. A missing file gives code ENOENT; anything
    // but a regular file, and a larger file, are refused with code 0 and a reason.
    virtual FileResult<FileContents> readRegularFile(const std::filesystem::path& path, std::size_t maxBytes) = 0;
    // Creates the folder and its missing parents.
    virtual std::optional<FileError> createDirectories(const std::filesystem::path& path) = 0;

    // Creates a new close-on-exec file for writing only; fails when anything exists at the path.
    virtual FileResult<UniqueFd> createExclusive(const std::filesystem::path& path, std::uint16_t permissions) = 0;
    // One write call; gives the number of bytes written.
    virtual FileResult<std::size_t> write(int fd, std::string_view bytes) = 0;
    virtual std::optional<FileError> setPermissions(int fd, std::uint16_t permissions) = 0;
    virtual std::optional<FileError> sync(int fd) = 0;
    // Closes and reports what close says (a delayed write error on some file systems).
    virtual std::optional<FileError> close(UniqueFd fd) = 0;

    virtual std::optional<FileError> rename(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
    virtual std::optional<FileError> remove(const std::filesystem::path& path) = 0;
    // Makes a rename in the folder durable.
    virtual std::optional<FileError> syncDirectory(const std::filesystem::path& path) = 0;

    // Best effort, following symbolic links: the attributes that could be read whole; an
    // attribute that cannot be set is skipped.
    virtual std::vector<ExtendedAttribute> extendedAttributes(const std::filesystem::path& path) = 0;
    virtual void setExtendedAttribute(const std::filesystem::path& path, const ExtendedAttribute& attribute) = 0;

    // Whether the path names an executable regular file.
    virtual bool isExecutableFile(const std::string& path) = 0;
    // Eight random lower-case hexadecimal digits, for names of temporary files.
    virtual std::string randomToken() = 0;
};

// The real file system. The instance holds no state and may be shared.
class LinuxFileSystem : public FileSystem {
public:
    std::optional<std::string> readSymbolicLink(const std::filesystem::path& path) override;
    bool exists(const std::filesystem::path& path) override;
    FileResult<FileContents> readRegularFile(const std::filesystem::path& path, std::size_t maxBytes) override;
    std::optional<FileError> createDirectories(const std::filesystem::path& path) override;
    FileResult<UniqueFd> createExclusive(const std::filesystem::path& path, std::uint16_t permissions) override;
    FileResult<std::size_t> write(int fd, std::string_view bytes) override;
    std::optional<FileError> setPermissions(int fd, std::uint16_t permissions) override;
    std::optional<FileError> sync(int fd) override;
    std::optional<FileError> close(UniqueFd fd) override;
    std::optional<FileError> rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
    std::optional<FileError> remove(const std::filesystem::path& path) override;
    std::optional<FileError> syncDirectory(const std::filesystem::path& path) override;
    std::vector<ExtendedAttribute> extendedAttributes(const std::filesystem::path& path) override;
    void setExtendedAttribute(const std::filesystem::path& path, const ExtendedAttribute& attribute) override;
    bool isExecutableFile(const std::string& path) override;
    std::string randomToken() override;
};

// The shared real file system.
FileSystem& linuxFileSystem();

} // namespace lumivale
