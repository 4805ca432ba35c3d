#include "Platform/FileSystem/AtomicFile.h"

#include <algorithm>
#include <cerrno>

namespace lumivale::AtomicFile {

namespace {

constexpr std::string_view temporaryMarker = ".lumivale-tmp-";
constexpr std::size_t tokenLength = 8;

// Owns the temporary file until it has been renamed: closes its descriptors and deletes it on
// every way out that does not reach the rename. The lock descriptor keeps the file locked from its
// creation until it is renamed or deleted.
class Temporary {
public:
    Temporary(FileSystem& fileSystem, std::filesystem::path path, UniqueFd fd)
        : fileSystem_(fileSystem), path_(std::move(path)), fd_(std::move(fd)) {}
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;
    ~Temporary() {
        if (fd_) static_cast<void>(fileSystem_.close(std::move(fd_)));
        if (!kept_) static_cast<void>(fileSystem_.remove(path_)); // a cleanup failure must not hide the first
    }

    int fd() const { return fd_.get(); }
    const std::filesystem::path& path() const { return path_; }
    void holdLock(UniqueFd lock) { lock_ = std::move(lock); }
    std::optional<FileError> close() { return fileSystem_.close(std::move(fd_)); }
    // The file at the path is no longer to be deleted (it was renamed, or holds what another
    // writer wrote).
    void keep() { kept_ = true; }

private:
    FileSystem& fileSystem_;
    std::filesystem::path path_;
    UniqueFd fd_;
    UniqueFd lock_;
    bool kept_ = false;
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

// A complete, synced and closed temporary file beside the destination, still locked.
std::unique_ptr<Temporary> prepare(std::string_view bytes, const std::filesystem::path& destination,
                                   const Properties& properties, FileSystem& fileSystem) {
    // A cleanup by another run may remove a file just made, before its lock is taken: a new name then.
    constexpr int attempts = 3;
    std::unique_ptr<Temporary> temporary;
    for (int attempt = 1; !temporary; ++attempt) {
        const std::filesystem::path path = temporaryPath(destination, fileSystem.randomToken());
        auto created = fileSystem.createExclusive(path, properties.permissions);
        if (!created.ok()) {
            if (created.error().code() == ENOENT && attempt < attempts) continue;
            throw created.error().about("create", path);
        }
        temporary = std::make_unique<Temporary>(fileSystem, path, std::move(created.value()));
    }
    const auto& path = temporary->path();
    auto lock = fileSystem.duplicate(temporary->fd());
    if (!lock.ok()) cannotWrite(path, lock.error());
    temporary->holdLock(std::move(lock.value()));

    if (auto error = writeAll(fileSystem, temporary->fd(), bytes)) cannotWrite(path, *error);
    if (properties.owner) {
        // Before the mode: a change of owner clears the set-user-ID and set-group-ID bits.
        // Only root may give a file away; anyone else keeps the file their own, as before.
        if (auto error = fileSystem.setOwner(temporary->fd(), *properties.owner); error && error->code() != EPERM)
            cannotWrite(path, *error);
    }
    if (auto error = fileSystem.setPermissions(temporary->fd(), properties.permissions)) cannotWrite(path, *error);
    // Before the sync, so that the attributes are as durable as the bytes.
    if (properties.copyAttributesFrom) copyExtendedAttributes(*properties.copyAttributesFrom, path, fileSystem);
    if (properties.durable)
        if (auto error = fileSystem.sync(temporary->fd())) cannotWrite(path, *error);
    if (auto error = temporary->close()) cannotWrite(path, *error);
    return temporary;
}

// The new content is in place; without this sync a crash could still bring back the old file.
void syncFolder(const std::filesystem::path& destination, const Properties& properties, FileSystem& fileSystem) {
    if (!properties.durable) return;
    if (auto error = fileSystem.syncDirectory(destination.parent_path()))
        throw FileError(error->code(), error->reason(), destination, "sync the folder after replacing");
}

bool holds(FileSystem& fileSystem, const std::filesystem::path& path, std::string_view bytes) {
    const auto read = fileSystem.readRegularFile(path, bytes.size());
    return read.ok() && read.value().bytes == bytes;
}

bool isTemporaryName(std::string_view name, std::string_view destinationName) {
    const std::size_t prefix = 1 + destinationName.size() + temporaryMarker.size();
    return name.size() == prefix + tokenLength && name.starts_with('.') &&
           name.substr(1, destinationName.size()) == destinationName &&
           name.substr(1 + destinationName.size(), temporaryMarker.size()) == temporaryMarker &&
           std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix), name.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

} // namespace

std::filesystem::path temporaryPath(const std::filesystem::path& destination, std::string_view token) {
    return destination.parent_path() /
           ("." + destination.filename().string() + std::string(temporaryMarker) + std::string(token));
}

void write(std::string_view bytes, const std::filesystem::path& destination, std::uint16_t permissions,
           const std::optional<std::filesystem::path>& copyAttributesFrom, FileSystem& fileSystem) {
    write(bytes, destination, Properties{.permissions = permissions, .copyAttributesFrom = copyAttributesFrom},
          fileSystem);
}

void write(std::string_view bytes, const std::filesystem::path& destination, const Properties& properties,
           FileSystem& fileSystem) {
    const auto temporary = prepare(bytes, destination, properties, fileSystem);
    if (auto error = fileSystem.rename(temporary->path(), destination)) throw error->about("replace", destination);
    temporary->keep();
    syncFolder(destination, properties, fileSystem);
}

bool replace(std::string_view bytes, const std::filesystem::path& destination, const Properties& properties,
             const std::optional<std::string>& expected, FileSystem& fileSystem) {
    const auto temporary = prepare(bytes, destination, properties, fileSystem);
    const auto& path = temporary->path();
    const auto plainRename = [&] {
        if (auto error = fileSystem.rename(path, destination)) throw error->about("replace", destination);
        temporary->keep();
        syncFolder(destination, properties, fileSystem);
        return true;
    };
    const auto unsupported = [](const FileError& error) { return error.code() == EINVAL || error.code() == ENOSYS; };

    if (!expected) {
        const auto error = fileSystem.renameNoReplace(path, destination);
        if (!error) {
            temporary->keep();
            syncFolder(destination, properties, fileSystem);
            return true;
        }
        if (error->code() == EEXIST) return false;
        if (unsupported(*error)) return plainRename();
        throw error->about("replace", destination);
    }

    // The file is held open across the swap with a read lease where the file system allows one:
    // then nobody has it open for writing (a program that rewrites it in place is not half-way), and
    // whoever starts to open it for writing waits until this descriptor is closed, and shows. So no
    // write can land in the old file once it is checked, unnoticed. Declared after the temporary
    // file, so that the lease goes first: a writer that waits is then let through.
    UniqueFd held;
    auto lease = ReadLease::unavailable;
    if (auto opened = fileSystem.openRegularFile(destination); opened.ok()) {
        held = std::move(opened.value());
        lease = fileSystem.takeReadLease(held.get());
        if (lease == ReadLease::openForWriting) return false; // being written right now
        // Checked before the swap, so that a file that changed is never replaced even for a moment.
        if (lease == ReadLease::held) {
            const auto now = fileSystem.readOpenFile(held.get(), destination, expected->size());
            if (!now.ok() || now.value().bytes != *expected) return false;
        }
    } else if (opened.error().code() == ENOENT) {
        return false; // removed meanwhile
    }
    if (const auto error = fileSystem.exchange(path, destination)) {
        if (error->code() == ENOENT) return false; // removed meanwhile
        if (unsupported(*error)) return plainRename();
        throw error->about("replace", destination);
    }
    // The temporary name now holds what was replaced: the file held, unless another program renamed
    // its own file into place between the opening and the swap.
    if (holds(fileSystem, path, *expected)) {
        syncFolder(destination, properties, fileSystem); // the temporary (the old file) is removed on the way out
        if (lease != ReadLease::held || !fileSystem.writerWaiting(held.get())) return true;
        // A program began to rewrite the old file in place after it was checked: the old file goes
        // back, and the program's write lands in it once the lease goes.
    }
    // Another writer came first: its file goes back, ours is removed.
    if (const auto error = fileSystem.exchange(path, destination)) {
        temporary->keep(); // holds the other writer's file: never removed
        throw FileError(error->code(),
                        "could not put back what another program wrote, which is now in " + path.string() + ": " +
                            error->reason(),
                        destination, "replace");
    }
    // A third write between the two swaps would now sit at the temporary name; being the newest,
    // it goes back in place of the one it replaced.
    if (!holds(fileSystem, path, bytes)) static_cast<void>(fileSystem.exchange(path, destination));
    return false;
}

void removeAbandonedTemporaries(const std::filesystem::path& destination, FileSystem& fileSystem) {
    const auto entries = fileSystem.folderEntries(destination.parent_path());
    if (!entries.ok()) return;
    const std::string name = destination.filename().string();
    for (const auto& entry : entries.value())
        if (isTemporaryName(entry, name))
            static_cast<void>(fileSystem.removeAbandoned(destination.parent_path() / entry));
}

void copyExtendedAttributes(const std::filesystem::path& from, const std::filesystem::path& to,
                            FileSystem& fileSystem) {
    for (const auto& attribute : fileSystem.extendedAttributes(from)) fileSystem.setExtendedAttribute(to, attribute);
}

} // namespace lumivale::AtomicFile
