// Replaces a file atomically: the bytes go to an exclusively created temporary file in the same
// folder, which is synced and renamed over the destination, so readers see the old file or the
// whole new one, never a part.
#pragma once

#include "Platform/FileSystem/FileSystem.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace lumivale::AtomicFile {

// Writes the bytes to the destination with exactly the given permission bits (the process's
// file-creation mask does not apply). When `copyAttributesFrom` is given, its extended attributes
// are copied to the new file. The folder must exist. Throws FileError: "create" or "write" with
// the temporary path, "replace" with the destination; after a failure the destination is unchanged
// and no temporary file is left, except when only syncing the folder after the rename failed.
void write(std::string_view bytes, const std::filesystem::path& destination, std::uint16_t permissions,
           const std::optional<std::filesystem::path>& copyAttributesFrom = std::nullopt,
           FileSystem& fileSystem = linuxFileSystem());

// Best effort: copies every extended attribute that can be read from one path and set on the
// other, following symbolic links. Never fails.
void copyExtendedAttributes(const std::filesystem::path& from, const std::filesystem::path& to,
                            FileSystem& fileSystem = linuxFileSystem());

// The temporary file's name for a destination and a random token.
std::filesystem::path temporaryPath(const std::filesystem::path& destination, std::string_view token);

} // namespace lumivale::AtomicFile
