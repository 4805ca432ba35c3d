#include "LumivaleAppKit/Processes/ProcessScanner.h"

#include "LumivaleAppKit/Processes/ProcessMatcher.h"
#include "Platform/ProcessInspection/ExecutablePath.h"

namespace lumivale::ProcessScanner {

namespace {

std::optional<std::string> executablePath(const process::ProcessInspector& processes, pid_t pid) {
    auto path = processes.executablePath(pid);
    if (path) path->resize(process::withoutReplacedMark(*path).size());
    return path;
}

// A zombie (exited, not yet collected by its parent) keeps its short name but runs nothing.
bool stillRuns(const process::ProcessInspector& processes, pid_t pid) {
    const auto liveness = processes.liveness(pid);
    return liveness != process::Liveness::zombie && liveness != process::Liveness::gone;
}

} // namespace

std::set<std::string> runningWatched(const std::set<std::string>& watched, const process::ProcessInspector& processes) {
    std::set<std::string> running;
    if (watched.empty()) return running;
    for (const pid_t pid : processes.processIDs()) {
        if (pid <= 0) continue;
        ProcessRecord record{executablePath(processes, pid), processes.name(pid), {}};
        const bool argumentsRead = ProcessMatcher::needsArguments(record.path, record.comm) ||
                                   ProcessMatcher::needsArgumentsForName(record, watched);
        if (argumentsRead) record.argv = processes.arguments(pid).value_or(std::vector<std::string>{});
        auto hits = ProcessMatcher::matches(record, watched);
        if (!argumentsRead && !hits.empty()) {
            // A name match may still be a server its host started: its arguments tell.
            record.argv = processes.arguments(pid).value_or(std::vector<std::string>{});
            hits = ProcessMatcher::matches(record, watched);
        }
        if (!hits.empty() && !stillRuns(processes, pid)) hits.clear();
        running.merge(hits);
        // Every watched name found: no later process can add one.
        if (running.size() == watched.size()) break;
    }
    return running;
}

} // namespace lumivale::ProcessScanner
