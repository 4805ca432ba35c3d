// The application's own files in its data folder (history.json, state.json): read whole with a
// size limit, replaced atomically with mode 0600 in folders created 0700 and written only while
// the folder is the user's own (not a symbolic link, not another user's), and an unreadable file
// moved aside so that nothing the user might still recover is overwritten. Failures are values.
#pragma once

#include "Platform/FileSystem/FileRead.h"
#include "Platform/FileSystem/FileSystem.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace lumivale::StoreFile {

struct ReadResult {
    ReadStatus status = ReadStatus::missing;
    std::string bytes; // when ok
    std::string error; // when odd or failed: "Failed to read <path>: <reason>"
};

// Each goes through `fileSystem` (tests give a double), except for creating and checking folders.
ReadResult read(const std::filesystem::path& path, std::size_t maxBytes, FileSystem& fileSystem = linuxFileSystem());

// Creates the missing folders (mode 0700) and replaces the file, in a folder that suits its use
// (FolderUse); the error sentence on failure, after which the old file is unchanged.
std::optional<std::string> write(const std::filesystem::path& path, std::string_view bytes,
                                 std::uint16_t permissions = 0600, FolderUse folderUse = FolderUse::own,
                                 FileSystem& fileSystem = linuxFileSystem());
// The same for a report that is rewritten often and worth nothing after a crash of the machine:
// replaced atomically, but not synced to the disk (AtomicFile::Properties::durable).
std::optional<std::string> writeTransient(const std::filesystem::path& path, std::string_view bytes);

// Creates the file with the bytes only when nothing is at the path yet, atomically: readers and a
// concurrent writer see no file or the whole new one, and an existing file is never replaced.
// Folders are created as by write(). Gives whether the file was created, or the error sentence.
struct CreateResult {
    bool created = false;
    std::optional<std::string> error;
};
CreateResult createNew(const std::filesystem::path& path, std::string_view bytes, std::uint16_t permissions = 0600);

// Moves an unreadable file aside to "<name>.corrupt" (or the next free kept name, never over an
// earlier copy: KeepAside.h). Gives where it went (absent when there was no file), or the error
// sentence.
struct KeepAsideResult {
    std::optional<std::filesystem::path> keptAs;
    std::optional<std::string> error;
};
KeepAsideResult keepAside(const std::filesystem::path& path, FileSystem& fileSystem = linuxFileSystem());

// Creates every missing folder of the path with mode 0700 and checks the folder (FolderUse).
std::optional<std::string> createFolders(const std::filesystem::path& folder, FolderUse use = FolderUse::own);

} // namespace lumivale::StoreFile
