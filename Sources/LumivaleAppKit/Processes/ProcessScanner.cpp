#include "LumivaleAppKit/Processes/ProcessScanner.h"

#include "LumivaleAppKit/Processes/ProcessMatcher.h"

namespace lumivale::ProcessScanner {

namespace {

// Linux marks the executable of a process whose file was replaced (an upgrade while it runs) with
// this suffix; the process still runs the program of that name.
constexpr std::string_view deletedSuffix = " (deleted)";

std::optional<std::string> executablePath(const process::ProcessInspector& processes, pid_t pid) {
    auto path = processes.executablePath(pid);
    if (path && path->size() > deletedSuffix.size() && path->ends_with(deletedSuffix))
        path->resize(path->size() - deletedSuffix.size());
    return path;
}

} // namespace

std::set<std::string> runningWatched(const std::set<std::string>& watched, const process::ProcessInspector& processes) {
    std::set<std::string> running;
    if (watched.empty()) return running;
    for (const pid_t pid : processes.processIDs()) {
        if (pid <= 0) continue;
        ProcessRecord record{executablePath(processes, pid), processes.name(pid), {}};
        const bool runtime = ProcessMatcher::needsArguments(record.path, record.comm);
        if (runtime) record.argv = processes.arguments(pid).value_or(std::vector<std::string>{});
        auto hits = ProcessMatcher::matches(record, watched);
        if (!runtime && !hits.empty()) {
            // A name match may still be a server its host started: its arguments tell.
            record.argv = processes.arguments(pid).value_or(std::vector<std::string>{});
            hits = ProcessMatcher::matches(record, watched);
        }
        running.merge(hits);
        // Every watched name found: no later process can add one.
        if (running.size() == watched.size()) break;
    }
    return running;
}

} // namespace lumivale::ProcessScanner
