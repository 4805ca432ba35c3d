// The ancestry of a process as it stands now: the process, its parent, the parent's parent and so
// on, up to the first process whose parent is PID 1, none, or cannot be read. The forwarder of a
// URL records it before it hands the URL over, while its launchers still run.
#pragma once

#include "LumivaleApp/URLIntake/ForwardedURL.h"
#include "Platform/ProcessInspection/ProcessInspector.h"

#include <sys/types.h>

#include <cstddef>
#include <vector>

namespace lumivale::app {

// Nearest first, the process itself included, at most `limit` entries. A process whose start time
// cannot be read, or that started after the child it would be the parent of (its ID was reused
// after the real parent exited), ends the chain; so does a loop in a corrupt tree. Names and paths
// longer than a record holds are left out.
std::vector<RecordedProcess> recordChain(pid_t pid, std::size_t limit, const process::ProcessInspector& processes);

} // namespace lumivale::app
