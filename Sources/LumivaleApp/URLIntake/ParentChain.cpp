#include "LumivaleApp/URLIntake/ParentChain.h"

#include <algorithm>

namespace lumivale::app {

std::vector<pid_t> parentChain(pid_t pid, std::size_t limit, const process::ProcessInspector& processes) {
    std::vector<pid_t> chain;
    pid_t current = pid;
    while (chain.size() < limit) {
        const auto parent = processes.parentID(current);
        if (!parent || *parent < 1) break;
        if (*parent == pid || std::find(chain.begin(), chain.end(), *parent) != chain.end()) break;
        chain.push_back(*parent);
        if (*parent == 1) break; // init (or the process was orphaned): nothing above it
        current = *parent;
    }
    return chain;
}

} // namespace lumivale::app
