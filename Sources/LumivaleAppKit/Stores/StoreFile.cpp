#include "LumivaleAppKit/Stores/StoreFile.h"

#include "Platform/FileSystem/AtomicFile.h"
#include "Platform/FileSystem/KeepAside.h"

#include <utility>

namespace lumivale::StoreFile {

namespace {

// Error sentences name the destination, never the random temporary name, so that a repeated
// failure reads the same each time.
StoreError cannotWrite(const std::filesystem::path& destination, const FileError& error) {
    return StoreError(failedTo("write", destination.native(), error.reason()));
}

} // namespace

StoreResult<std::optional<std::string>> read(const std::filesystem::path& path, std::size_t maxBytes,
                                             FileSystem& fileSystem) {
    auto file = readBounded(fileSystem, path, maxBytes);
    switch (file.status) {
    case ReadStatus::ok:
        return std::optional<std::string>(std::move(file.bytes));
    case ReadStatus::missing:
        return std::optional<std::string>();
    case ReadStatus::odd:
    case ReadStatus::failed:
        break;
    }
    return StoreError(failedTo("read", path.native(), file.reason));
}

StoreResult<void> createFolders(const std::filesystem::path& folder, FolderUse use) {
    if (auto error = createPrivateFolders(folder, use)) return StoreError(error->what());
    return {};
}

namespace {

StoreResult<void> replace(const std::filesystem::path& path, std::string_view bytes,
                          const AtomicFile::Properties& properties, FolderUse folderUse, FileSystem& fileSystem) {
    if (auto folders = createFolders(path.parent_path(), folderUse); !folders.ok()) return folders;
    try {
        AtomicFile::write(bytes, path, properties, fileSystem);
    } catch (const FileError& error) {
        return cannotWrite(path, error);
    }
    return {};
}

} // namespace

StoreResult<void> write(const std::filesystem::path& path, std::string_view bytes, std::uint16_t permissions,
                        FolderUse folderUse, FileSystem& fileSystem) {
    return replace(path, bytes, {.permissions = permissions}, folderUse, fileSystem);
}

StoreResult<void> writeTransient(const std::filesystem::path& path, std::string_view bytes) {
    return replace(path, bytes, {.permissions = 0600, .durable = false}, FolderUse::own, linuxFileSystem());
}

StoreResult<bool> createNew(const std::filesystem::path& path, std::string_view bytes, std::uint16_t permissions) {
    if (auto folders = createFolders(path.parent_path()); !folders.ok()) return folders.error();
    try {
        return AtomicFile::replace(bytes, path, {.permissions = permissions}, std::nullopt);
    } catch (const FileError& error) {
        return cannotWrite(path, error);
    }
}

StoreResult<std::optional<std::filesystem::path>> keepAside(const std::filesystem::path& path, FileSystem& fileSystem) {
    auto kept = lumivale::keepAside(path, fileSystem);
    if (!kept.ok()) return StoreError(kept.error().what());
    return std::move(kept).value();
}

} // namespace lumivale::StoreFile
