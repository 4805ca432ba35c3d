// Reading the small attribute files of sysfs and procfs, where a missing or unreadable file is an
// absent value rather than an error.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace lumivale::SysfsFile {

// The file's text without trailing white space; absent when it cannot be opened or read.
std::optional<std::string> readText(const std::filesystem::path& path);
// A decimal integer file; absent when missing or not exactly one integer.
std::optional<std::int64_t> readInteger(const std::filesystem::path& path);
// Names in a folder, sorted, so readings do not depend on directory order; empty when unreadable.
std::vector<std::string> sortedEntries(const std::filesystem::path& folder);

} // namespace lumivale::SysfsFile
