// Whether a path names a program this process could run.
#pragma once

#include <filesystem>

namespace lumivale {

// A regular file, links followed, that this process may execute.
bool isExecutableFile(const std::filesystem::path& path);

} // namespace lumivale
