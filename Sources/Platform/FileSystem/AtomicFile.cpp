#include "Platform/FileSystem/AtomicFile.h"

namespace lumivale::AtomicFile {

namespace {

// Owns the temporary file until it has been renamed: closes its descriptor and deletes it on every
// way out that does not reach the rename.
class Temporary {
public:
    Temporary(FileSystem& fileSystem, std::filesystem::path path, UniqueFd fd)
        : fileSystem_(fileSystem), path_(std::move(path)), fd_(std::move(fd)) {}
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;
    ~Temporary() {
        if (fd_) static_cast<void>(fileSystem_.close(std::move(fd_)));
        if (!renamed_) static_cast<void>(fileSystem_.remove(path_)); // a cleanup failure must not hide the first
    }

    int fd() const { return fd_.get(); }
    const std::filesystem::path& path() const { return path_; }
    std::optional<FileError> close() { return fileSystem_.close(std::move(fd_)); }
    void markRenamed() { renamed_ = true; }

private:
    FileSystem& fileSystem_;
    std::filesystem::path path_;
    UniqueFd fd_;
    bool renamed_ = false;
};

std::optional<FileError> writeAll(FileSystem& fileSystem, int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        auto written = fileSystem.write(fd, bytes);
        if (!written.ok()) return written.error();
        // A write that makes no progress would loop for ever.
        if (written.value() == 0 || written.value() > bytes.size()) return FileError(0, "short write");
        bytes.remove_prefix(written.value());
    }
    return std::nullopt;
}

[[noreturn]] void cannotWrite(const std::filesystem::path& path, const FileError& error) {
    throw error.about("write", path);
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
    if (!created.ok()) throw created.error().about("create", path);
    Temporary temporary(fileSystem, path, std::move(created.value()));

    if (auto error = writeAll(fileSystem, temporary.fd(), bytes)) cannotWrite(path, *error);
    if (auto error = fileSystem.setPermissions(temporary.fd(), permissions)) cannotWrite(path, *error);
    // Before the sync, so that the attributes are as durable as the bytes.
    if (copyAttributesFrom) copyExtendedAttributes(*copyAttributesFrom, path, fileSystem);
    if (auto error = fileSystem.sync(temporary.fd())) cannotWrite(path, *error);
    if (auto error = temporary.close()) cannotWrite(path, *error);

    if (auto error = fileSystem.rename(path, destination)) throw error->about("replace", destination);
    temporary.markRenamed();
    // The new content is in place; without this sync a crash could still bring back the old file.
    if (auto error = fileSystem.syncDirectory(destination.parent_path()))
        throw FileError(error->code(), "syncing its folder failed: " + error->reason(), destination, "replace");
}

void copyExtendedAttributes(const std::filesystem::path& from, const std::filesystem::path& to,
                            FileSystem& fileSystem) {
    for (const auto& attribute : fileSystem.extendedAttributes(from)) fileSystem.setExtendedAttribute(to, attribute);
}

} // namespace lumivale::AtomicFile
