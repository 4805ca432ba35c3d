// Replaces a file atomically: the bytes go to an exclusively created temporary file in the same
// folder, which is synced and renamed over the destination, so readers see the old file or the
// whole new one, never a part. The temporary file is locked while it exists, so that a later run
// can tell one left behind by a killed process from one being written, and remove it.
#pragma once

#include "Platform/FileSystem/FileSystem.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace lumivale::AtomicFile {

// What the new file gets besides its bytes.
struct Properties {
    // Exactly these permission bits (the process's file-creation mask does not apply).
    std::uint16_t permissions = 0644;
    // The extended attributes of this file are copied to the new one.
    std::optional<std::filesystem::path> copyAttributesFrom;
    // This owner where the process may give it: root always; anyone else only a group of their
    // own, and otherwise the file stays theirs.
    std::optional<FileOwner> owner;
    // False: neither the new file nor its folder is synced. Readers still see the old file or the
    // whole new one, but after the machine itself crashes the file may hold the old content, or
    // nothing on file systems that do not write a file's data before its rename. Only for a report
    // that is rewritten often and is worth nothing after a crash: each sync is a wait of the
    // writing thread on the disk.
    bool durable = true;
};

// Writes the bytes to the destination. The folder must exist. Throws FileError: "create" or
// "write" with the temporary path, "replace" with the destination; after a failure the
// destination is unchanged and no temporary file is left, except when only syncing the folder
// after the rename failed.
void write(std::string_view bytes, const std::filesystem::path& destination, std::uint16_t permissions,
           const std::optional<std::filesystem::path>& copyAttributesFrom = std::nullopt,
           FileSystem& fileSystem = linuxFileSystem());
void write(std::string_view bytes, const std::filesystem::path& destination, const Properties& properties,
           FileSystem& fileSystem = linuxFileSystem());

// Like write, but only over what the new content was made from: the bytes `expected`, or nothing
// at all when absent. The check and the replacement are one step for a writer that replaces the
// destination by renaming (the files are swapped, the one swapped out compared and, when it is not
// what was expected, swapped back), and for one that rewrites it in place where the file system
// allows a read lease (FileSystem::takeReadLease): a destination open for writing is not replaced,
// and one that a writer starts to open during the replacement is swapped back. Gives false, with
// the destination as the other writer left it, when the destination held something else or was
// being written. A file system that cannot swap files gets a plain rename after the caller's own
// checks.
bool replace(std::string_view bytes, const std::filesystem::path& destination, const Properties& properties,
             const std::optional<std::string>& expected, FileSystem& fileSystem = linuxFileSystem());

// Best effort: removes the temporary files of the destination that no process is writing any more
// (left by a process that was killed). Never fails.
void removeAbandonedTemporaries(const std::filesystem::path& destination, FileSystem& fileSystem = linuxFileSystem());

// Best effort: copies every extended attribute that can be read from one path and set on the
// other, following symbolic links. Never fails.
void copyExtendedAttributes(const std::filesystem::path& from, const std::filesystem::path& to,
                            FileSystem& fileSystem = linuxFileSystem());

// The temporary file's name for a destination and a random token.
std::filesystem::path temporaryPath(const std::filesystem::path& destination, std::string_view token);

} // namespace lumivale::AtomicFile
