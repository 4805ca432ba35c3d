// The application's own files in its data folder (history.json, state.json): read whole with a
// size limit, replaced atomically with mode 0600 in folders created 0700 and written only while
// the folder is the user's own (not a symbolic link, not another user's), and an unreadable file
// moved aside so that nothing the user might still recover is overwritten. Failures are values.
#pragma once

#include "Platform/FileSystem/FileRead.h"
#include "Platform/FileSystem/FileSystem.h"
#include "Platform/SystemError/Result.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace lumivale::StoreFile {

// Why a store operation failed, as the sentence the log shows: "Failed to <verb> <path>: <reason>".
class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
template <class T> using StoreResult = Result<T, StoreError>;

// Each goes through `fileSystem` (tests give a double), except for creating and checking folders.
// The bytes, absent when there is no file; anything at the path that is no regular file of at most
// `maxBytes` (ReadStatus::odd) fails as a refused read does.
StoreResult<std::optional<std::string>> read(const std::filesystem::path& path, std::size_t maxBytes,
                                             FileSystem& fileSystem = linuxFileSystem());

// Creates the missing folders (mode 0700) and replaces the file, in a folder that suits its use
// (FolderUse); after a failure the old file is unchanged.
StoreResult<void> write(const std::filesystem::path& path, std::string_view bytes, std::uint16_t permissions = 0600,
                        FolderUse folderUse = FolderUse::own, FileSystem& fileSystem = linuxFileSystem());
// The same for a report that is rewritten often and worth nothing after a crash of the machine:
// replaced atomically, but not synced to the disk (AtomicFile::Properties::durable).
StoreResult<void> writeTransient(const std::filesystem::path& path, std::string_view bytes);

// Creates the file with the bytes only when nothing is at the path yet, atomically: readers and a
// concurrent writer see no file or the whole new one, and an existing file is never replaced.
// Folders are created as by write(). Gives whether the file was created.
StoreResult<bool> createNew(const std::filesystem::path& path, std::string_view bytes,
                            std::uint16_t permissions = 0600);

// Moves an unreadable file aside to "<name>.corrupt" (or the next free kept name, never over an
// earlier copy: KeepAside.h). Gives where it went, absent when there was no file.
StoreResult<std::optional<std::filesystem::path>> keepAside(const std::filesystem::path& path,
                                                            FileSystem& fileSystem = linuxFileSystem());

// Creates every missing folder of the path with mode 0700 and checks the folder (FolderUse).
StoreResult<void> createFolders(const std::filesystem::path& folder, FolderUse use = FolderUse::own);

} // namespace lumivale::StoreFile
