// The ancestry of a process as /proc tells it: its parent, the parent's parent, and so on up to
// PID 1 (included, so an orphaned process shows as such) or the first process whose parent cannot
// be read.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <vector>

namespace lumivale::app {

// The parent process ID from /proc/<pid>/stat under `procRoot`; absent when unreadable.
std::optional<pid_t> parentProcessID(pid_t pid, const std::filesystem::path& procRoot = "/proc");

// Nearest first, at most `limit` entries; a loop in a corrupt tree ends the chain.
std::vector<pid_t> parentChain(pid_t pid, std::size_t limit, const std::filesystem::path& procRoot = "/proc");

} // namespace lumivale::app
