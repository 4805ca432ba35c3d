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

// Who owns a file: user and group ID.
struct FileOwner {
    std::uint32_t user = 0;
    std::uint32_t group = 0;

    friend bool operator==(const FileOwner&, const FileOwner&) = default;
};

// The bytes of a regular file, its permission bits and its owner.
struct FileContents {
    std::string bytes;
    std::uint16_t permissions = 0;
    FileOwner owner;
};

// What a read lease on an open file (see FileSystem::takeReadLease) found.
enum class ReadLease {
    held,           // nobody has the file open for writing, and whoever opens it for writing waits
    openForWriting, // someone has it open for writing: it may be changing right now
    unavailable,    // the file system, or the process's rights on the file, allow no lease
};

// One version of a file: replacing the file (a new inode) or writing to it changes the stamp.
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNanoseconds = 0;
    std::int64_t changedNanoseconds = 0;

    friend bool operator==(const FileStamp&, const FileStamp&) = default;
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
    FileResult<FileContents> readRegularFile(const std::filesystem::path& path, std::size_t maxBytes);
    // The stamp of what is at the path now, links followed as by openRegularFile; absent when
    // nothing is there or it cannot be looked at.
    virtual std::optional<FileStamp> stamp(const std::filesystem::path& path) = 0;
    // Opens a regular file for reading only, without waiting (a FIFO at the path is refused, not
    // waited for; a file on which another program holds a lease fails with EWOULDBLOCK and says so).
    // Errors as for readRegularFile.
    virtual FileResult<UniqueFd> openRegularFile(const std::filesystem::path& path) = 0;
    // The whole content of a file opened by openRegularFile, from its start; errors name the path.
    virtual FileResult<FileContents> readOpenFile(int fd, const std::filesystem::path& path, std::size_t maxBytes) = 0;
    // Takes a read lease on a file opened by openRegularFile, unless someone has the file open for
    // writing. While the descriptor holds it, whoever opens the file for writing waits in the
    // kernel until the descriptor is closed, and shows in writerWaiting.
    virtual ReadLease takeReadLease(int fd) = 0;
    // Whether someone has started to open the leased file for writing since the lease was taken.
    virtual bool writerWaiting(int fd) = 0;
    // Creates the folder and its missing parents.
    virtual std::optional<FileError> createDirectories(const std::filesystem::path& path) = 0;

    // The names in a folder, without "." and "..".
    virtual FileResult<std::vector<std::string>> folderEntries(const std::filesystem::path& path) = 0;

    // Creates a new close-on-exec file for writing only; fails when anything exists at the path.
    // The file comes locked (an exclusive flock, held while any descriptor of it stays open, see
    // `duplicate`), so that `removeAbandoned` leaves it alone; when such a cleanup removed it before
    // the lock was taken, this fails with ENOENT.
    virtual FileResult<UniqueFd> createExclusive(const std::filesystem::path& path, std::uint16_t permissions) = 0;
    // A second descriptor of the same open file: it keeps the file's lock after the first closes.
    virtual FileResult<UniqueFd> duplicate(int fd) = 0;
    // One write call; gives the number of bytes written.
    virtual FileResult<std::size_t> write(int fd, std::string_view bytes) = 0;
    virtual std::optional<FileError> setPermissions(int fd, std::uint16_t permissions) = 0;
    // Gives the open file this owner; nothing to do when it has it already.
    virtual std::optional<FileError> setOwner(int fd, FileOwner owner) = 0;
    virtual std::optional<FileError> sync(int fd) = 0;
    // Closes and reports what close says (a delayed write error on some file systems).
    virtual std::optional<FileError> close(UniqueFd fd) = 0;

    virtual std::optional<FileError> rename(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
    // Renames only when nothing is at `to` (EEXIST otherwise), in one step.
    virtual std::optional<FileError> renameNoReplace(const std::filesystem::path& from,
                                                     const std::filesystem::path& to) = 0;
    // Swaps what the two paths name, in one step; both must exist. A file system that cannot gives
    // EINVAL.
    virtual std::optional<FileError> exchange(const std::filesystem::path& first,
                                              const std::filesystem::path& second) = 0;
    virtual std::optional<FileError> remove(const std::filesystem::path& path) = 0;
    // Removes the regular file at the path unless its creator still holds its lock (see
    // createExclusive): true when removed; false when it was in use, was no regular file, could not
    // be opened for the check or was gone.
    virtual bool removeAbandoned(const std::filesystem::path& path) = 0;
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
    std::optional<FileStamp> stamp(const std::filesystem::path& path) override;
    FileResult<UniqueFd> openRegularFile(const std::filesystem::path& path) override;
    FileResult<FileContents> readOpenFile(int fd, const std::filesystem::path& path, std::size_t maxBytes) override;
    ReadLease takeReadLease(int fd) override;
    bool writerWaiting(int fd) override;
    std::optional<FileError> createDirectories(const std::filesystem::path& path) override;
    FileResult<std::vector<std::string>> folderEntries(const std::filesystem::path& path) override;
    FileResult<UniqueFd> createExclusive(const std::filesystem::path& path, std::uint16_t permissions) override;
    FileResult<UniqueFd> duplicate(int fd) override;
    FileResult<std::size_t> write(int fd, std::string_view bytes) override;
    std::optional<FileError> setPermissions(int fd, std::uint16_t permissions) override;
    std::optional<FileError> setOwner(int fd, FileOwner owner) override;
    std::optional<FileError> sync(int fd) override;
    std::optional<FileError> close(UniqueFd fd) override;
    std::optional<FileError> rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
    std::optional<FileError> renameNoReplace(const std::filesystem::path& from,
                                             const std::filesystem::path& to) override;
    std::optional<FileError> exchange(const std::filesystem::path& first, const std::filesystem::path& second) override;
    std::optional<FileError> remove(const std::filesystem::path& path) override;
    bool removeAbandoned(const std::filesystem::path& path) override;
    std::optional<FileError> syncDirectory(const std::filesystem::path& path) override;
    std::vector<ExtendedAttribute> extendedAttributes(const std::filesystem::path& path) override;
    void setExtendedAttribute(const std::filesystem::path& path, const ExtendedAttribute& attribute) override;
    bool isExecutableFile(const std::string& path) override;
    std::string randomToken() override;
};

// Which folders a program writes into. Anything written lands only where this user decides.
enum class FolderUse {
    // The program's own folder: a real folder (not a symbolic link, which the program never makes)
    // owned by the effective user.
    own,
    // A folder the user's programs share (such as an XDG autostart folder), which the user may have
    // made a symbolic link: the folder it leads to must be owned by the effective user.
    shared,
};

// Creates the folder and every missing parent with mode 0700: for files that are the user's own.
// The error names the first folder that could not be made. The folder itself must then suit its
// use (checkFolder).
std::optional<FileError> createPrivateFolders(const std::filesystem::path& folder, FolderUse use = FolderUse::own);
// Whether the folder suits its use; another folder fails with code 0, and the error names it.
std::optional<FileError> checkFolder(const std::filesystem::path& folder, FolderUse use);

// The shared real file system.
FileSystem& linuxFileSystem();

} // namespace lumivale
