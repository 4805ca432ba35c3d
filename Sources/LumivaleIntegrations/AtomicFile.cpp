#include "LumivaleIntegrations/AtomicFile.h"

#include "LumivaleIntegrations/HookConfigError.h"

namespace lumivale::AtomicFile {

namespace {

// Owns the temporary file until it has been renamed: closes its descriptor and deletes it on every
// way out that does not reach the rename.
class Temporary {
public:
    Temporary(FileSystem& fileSystem, std::filesystem::path path, int fd)
        : fileSystem_(fileSystem), path_(std::move(path)), fd_(fd) {}
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;
    ~Temporary() {
        if (fd_ >= 0) static_cast<void>(fileSystem_.close(fd_));
        if (!renamed_) static_cast<void>(fileSystem_.remove(path_)); // a cleanup failure must not hide the first
    }

    int fd() const { return fd_; }
    const std::filesystem::path& path() const { return path_; }
    std::optional<FileError> close() {
        const int fd = fd_;
        fd_ = -1;
        return fileSystem_.close(fd);
    }
    void markRenamed() { renamed_ = true; }

private:
    FileSystem& fileSystem_;
    std::filesystem::path path_;
    int fd_;
    bool renamed_ = false;
};

std::optional<FileError> writeAll(FileSystem& fileSystem, int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        auto written = fileSystem.write(fd, bytes);
        if (!written.ok()) return written.error();
        // A write that makes no progress would loop for ever.
        if (written.value() == 0 || written.value() > bytes.size()) return FileError{0, "short write"};
        bytes.remove_prefix(written.value());
    }
    return std::nullopt;
}

[[noreturn]] void cannotWrite(const std::filesystem::path& path, const FileError& error) {
    throw HookConfigError::io("cannot write " + path.string() + ": " + error.description);
}

} // namespace

std::filesystem::path temporaryPath(const std::filesystem::path& destination, std::string_view token) {
    return destination.parent_path() /
           ("." + destination.filename().string() + ".lumivale-tmp-" + std::string(token));
}

void write(std::string_view bytes, const std::filesystem::path& destination, std::uint16_t permissions,
           const std::optional<std::filesystem::path>& copyAttributesFrom, FileSystem& fileSystem) {
    const std::filesystem::path path = temporaryPath(destination, fileSystem.randomToken());
    auto created = fileSystem.createExclusive(path, permissions);
    if (!created.ok())
        throw HookConfigError::io("cannot create " + path.string() + ": " + created.error().description);
    Temporary temporary(fileSystem, path, created.value());

    if (auto error = writeAll(fileSystem, temporary.fd(), bytes)) cannotWrite(path, *error);
    if (auto error = fileSystem.setPermissions(temporary.fd(), permissions)) cannotWrite(path, *error);
    // Before the sync, so that the attributes are as durable as the bytes.
    if (copyAttributesFrom) copyExtendedAttributes(*copyAttributesFrom, path, fileSystem);
    if (auto error = fileSystem.sync(temporary.fd())) cannotWrite(path, *error);
    if (auto error = temporary.close()) cannotWrite(path, *error);

    if (auto error = fileSystem.rename(path, destination))
        throw HookConfigError::io("cannot replace " + destination.string() + ": " + error->description);
    temporary.markRenamed();
    // The new content is in place; without this sync a crash could still bring back the old file.
    if (auto error = fileSystem.syncDirectory(destination.parent_path()))
        throw HookConfigError::io("cannot replace " + destination.string() + ": syncing its folder failed: " +
                                  error->description);
}

void copyExtendedAttributes(const std::filesystem::path& from, const std::filesystem::path& to,
                            FileSystem& fileSystem) {
    for (const auto& attribute : fileSystem.extendedAttributes(from)) fileSystem.setExtendedAttribute(to, attribute);
}

} // namespace lumivale::AtomicFile
