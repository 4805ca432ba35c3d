// Which of the watched names run on the machine: one pass over the process list that reads as
// little as it can, since it runs on every controller tick. Nothing is read when no name is
// watched; the executable path and the short name of every process; the arguments only of script
// runtimes, of other users' processes whose cut short name may continue into a watched name, and
// of processes that matched by name, whose arguments may still show an editor-hosted server; the
// run state only of processes that matched, since a zombie keeps its name. Stateless; any thread
// (never the main one: a scan takes milliseconds).
#pragma once

#include "Platform/ProcessInspection/ProcessInspector.h"

#include <set>
#include <string>

namespace lumivale::ProcessScanner {

// `watched`: lower-case names; the subset found running. Processes that exit during the scan, or
// whose details cannot be read, are matched with what could be read.
std::set<std::string> runningWatched(const std::set<std::string>& watched, const process::ProcessInspector& processes);

} // namespace lumivale::ProcessScanner
