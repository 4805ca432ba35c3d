#include "LumivaleApp/URLIntake/ParentChain.h"

#include <algorithm>

namespace lumivale::app {

std::vector<RecordedProcess> recordChain(pid_t pid, std::size_t limit, const process::ProcessInspector& processes) {
    std::vector<RecordedProcess> chain;
    std::optional<pid_t> current = pid;
    while (current && *current > 1 && chain.size() < limit) {
        const auto recorded = [&](const RecordedProcess& process) { return process.pid == *current; };
        if (std::any_of(chain.begin(), chain.end(), recorded)) break;
        const auto startTime = processes.startTime(*current);
        if (!startTime || (!chain.empty() && *startTime > chain.back().startTime)) break;
        RecordedProcess process{*current, *startTime, processes.name(*current).value_or(""), std::nullopt};
        if (process.name.size() > RecordedProcess::maxNameBytes) process.name.clear();
        if (auto path = processes.executablePath(*current); path && path->size() <= RecordedProcess::maxPathBytes)
            process.executablePath = std::move(path);
        const auto parent = processes.parentID(*current);
        // Read again after the facts: a process that exited meanwhile may have left another in
        // its place.
        if (processes.startTime(*current) != startTime) break;
        chain.push_back(std::move(process));
        current = parent;
    }
    return chain;
}

} // namespace lumivale::app
