// Moves a file that cannot be read as what it should be out of the way before a new one is written,
// so that nothing the user might still recover is lost: to "<name>.corrupt", or, when an earlier
// copy holds that name, to "<name>.corrupt.2" and on up to keptCopies. No kept copy is ever
// replaced, except the one in the last place once every place is taken, so that a file that keeps
// going bad cannot fill the folder.
#pragma once

#include "Platform/FileSystem/FileSystem.h"

#include <filesystem>
#include <optional>

namespace lumivale {

inline constexpr int keptCopies = 9;

// The name of the nth kept copy (1 for the first).
std::filesystem::path keptCopyPath(const std::filesystem::path& file, int n);

// The path the file was moved to; absent when there was no file. Fails with the rename's error.
FileResult<std::optional<std::filesystem::path>> keepAside(const std::filesystem::path& file,
                                                           FileSystem& fileSystem = linuxFileSystem());

} // namespace lumivale
