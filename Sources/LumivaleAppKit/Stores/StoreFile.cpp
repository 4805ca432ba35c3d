#include "LumivaleAppKit/Stores/StoreFile.h"

#include "LumivaleIntegrations/AtomicFile.h"
#include "LumivaleIntegrations/FileSystem.h"
#include "Platform/FileDescriptor/UniqueFd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace lumivale::StoreFile {

namespace {

// A synced temporary file beside the destination holding the bytes, removed again unless the
// caller renames it. Error sentences name the destination, never the random temporary name, so
// that a repeated failure reads the same each time.
class Temporary {
public:
    Temporary(const std::filesystem::path& destination, std::string_view bytes, std::uint16_t permissions)
        : destination_(destination), path_(AtomicFile::temporaryPath(destination, linuxFileSystem().randomToken())) {
        UniqueFd fd{::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, permissions)};
        if (!fd) {
            fail(errno);
            return;
        }
        created_ = true;
        while (!bytes.empty()) {
            const ssize_t written = ::write(fd.get(), bytes.data(), bytes.size());
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) { fail(written < 0 ? errno : EIO); return; }
            bytes.remove_prefix(static_cast<std::size_t>(written));
        }
        // The creation mode went through the umask; the file must have exactly these bits.
        if (::fchmod(fd.get(), permissions) != 0) { fail(errno); return; }
        if (::fsync(fd.get()) != 0) { fail(errno); return; }
        if (::close(fd.release()) != 0) { fail(errno); return; }
    }
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;
    ~Temporary() {
        if (created_ && !renamed_) ::unlink(path_.c_str());
    }

    const std::optional<std::string>& error() const { return error_; }
    const std::filesystem::path& path() const { return path_; }
    void markRenamed() { renamed_ = true; }
    std::optional<std::string> failure(int code) const {
        return "Failed to write " + destination_.string() + ": " + errnoText(code);
    }

private:
    void fail(int code) { error_ = failure(code); }

    std::filesystem::path destination_;
    std::filesystem::path path_;
    bool created_ = false;
    bool renamed_ = false;
    std::optional<std::string> error_;
};

} // namespace

ReadResult read(const std::filesystem::path& path, std::size_t maxBytes) {
    auto contents = linuxFileSystem().readRegularFile(path, maxBytes);
    if (contents.ok()) return {ReadStatus::ok, std::move(contents.value().bytes), {}};
    if (contents.error().code == ENOENT) return {ReadStatus::missing, {}, {}};
    return {ReadStatus::unreadable, {}, "Failed to read " + path.string() + ": " + contents.error().description};
}

std::optional<std::string> createFolders(const std::filesystem::path& folder) {
    std::filesystem::path partial;
    for (const auto& component : folder) {
        partial /= component;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
            return "Failed to create " + partial.string() + ": " + errnoText(errno);
    }
    return std::nullopt;
}

std::optional<std::string> write(const std::filesystem::path& path, std::string_view bytes,
                                 std::uint16_t permissions) {
    if (auto error = createFolders(path.parent_path())) return error;
    Temporary temporary(path, bytes, permissions);
    if (temporary.error()) return temporary.error();
    if (::rename(temporary.path().c_str(), path.c_str()) != 0) return temporary.failure(errno);
    temporary.markRenamed();
    // Without this a crash could bring the old file back after the new one was reported written.
    UniqueFd folder{::open(path.parent_path().empty() ? "." : path.parent_path().c_str(),
                           O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (!folder || ::fsync(folder.get()) != 0) return temporary.failure(errno);
    return std::nullopt;
}

CreateResult createNew(const std::filesystem::path& path, std::string_view bytes, std::uint16_t permissions) {
    if (auto error = createFolders(path.parent_path())) return {false, error};
    Temporary temporary(path, bytes, permissions);
    if (temporary.error()) return {false, temporary.error()};
    if (::renameat2(AT_FDCWD, temporary.path().c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) != 0)
        return {false, errno == EEXIST ? std::nullopt : temporary.failure(errno)};
    temporary.markRenamed();
    return {true, std::nullopt};
}

std::filesystem::path asidePath(const std::filesystem::path& path) { return path.string() + ".corrupt"; }

std::optional<std::string> keepAside(const std::filesystem::path& path) {
    const auto aside = asidePath(path);
    if (std::rename(path.c_str(), aside.c_str()) != 0 && errno != ENOENT)
        return "Failed to move " + path.string() + " aside to " + aside.string() + ": " + errnoText(errno);
    return std::nullopt;
}

} // namespace lumivale::StoreFile
