#include "LumivaleAppKit/Stores/StoreFile.h"

#include "Platform/FileSystem/AtomicFile.h"
#include "Platform/FileSystem/KeepAside.h"

#include <utility>

namespace lumivale::StoreFile {

namespace {

// Error sentences name the destination, never the random temporary name, so that a repeated
// failure reads the same each time.
std::string cannotWrite(const std::filesystem::path& destination, const FileError& error) {
    return failedTo("write", destination.native(), error.reason());
}

} // namespace

ReadResult read(const std::filesystem::path& path, std::size_t maxBytes, FileSystem& fileSystem) {
    auto file = readBounded(fileSystem, path, maxBytes);
    if (file.status == ReadStatus::odd || file.status == ReadStatus::failed)
        return {file.status, {}, failedTo("read", path.native(), file.reason)};
    return {file.status, std::move(file.bytes), {}};
}

std::optional<std::string> createFolders(const std::filesystem::path& folder, FolderUse use) {
    if (auto error = createPrivateFolders(folder, use)) return error->what();
    return std::nullopt;
}

namespace {

std::optional<std::string> replace(const std::filesystem::path& path, std::string_view bytes,
                                   const AtomicFile::Properties& properties, FolderUse folderUse,
                                   FileSystem& fileSystem) {
    if (auto error = createFolders(path.parent_path(), folderUse)) return error;
    try {
        AtomicFile::write(bytes, path, properties, fileSystem);
    } catch (const FileError& error) {
        return cannotWrite(path, error);
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> write(const std::filesystem::path& path, std::string_view bytes, std::uint16_t permissions,
                                 FolderUse folderUse, FileSystem& fileSystem) {
    return replace(path, bytes, {.permissions = permissions}, folderUse, fileSystem);
}

std::optional<std::string> writeTransient(const std::filesystem::path& path, std::string_view bytes) {
    return replace(path, bytes, {.permissions = 0600, .durable = false}, FolderUse::own, linuxFileSystem());
}

CreateResult createNew(const std::filesystem::path& path, std::string_view bytes, std::uint16_t permissions) {
    if (auto error = createFolders(path.parent_path())) return {false, error};
    try {
        return {AtomicFile::replace(bytes, path, {.permissions = permissions}, std::nullopt), std::nullopt};
    } catch (const FileError& error) {
        return {false, cannotWrite(path, error)};
    }
}

KeepAsideResult keepAside(const std::filesystem::path& path, FileSystem& fileSystem) {
    auto kept = lumivale::keepAside(path, fileSystem);
    if (!kept.ok()) return {std::nullopt, std::string(kept.error().what())};
    return {kept.value(), std::nullopt};
}

} // namespace lumivale::StoreFile
