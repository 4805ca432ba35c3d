// The ancestry of a process: its parent, the parent's parent, and so on up to PID 1 (included, so
// an orphaned process shows as such) or the first process whose parent cannot be read.
#pragma once

#include "Platform/ProcessInspection/ProcessInspector.h"

#include <sys/types.h>

#include <cstddef>
#include <vector>

namespace lumivale::app {

// Nearest first, at most `limit` entries; a loop in a corrupt tree ends the chain.
std::vector<pid_t> parentChain(pid_t pid, std::size_t limit, const process::ProcessInspector& processes);

} // namespace lumivale::app
