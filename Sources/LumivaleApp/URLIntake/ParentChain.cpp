#include "LumivaleApp/URLIntake/ParentChain.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <string>

namespace lumivale::app {

std::optional<pid_t> parentProcessID(pid_t pid, const std::filesystem::path& procRoot) {
    std::ifstream file(procRoot / std::to_string(pid) / "stat");
    if (!file) return std::nullopt;
    std::string line;
    std::getline(file, line);
    // "pid (comm) state ppid ...": the command name may itself hold ") ", so read after the last ')'.
    const auto close = line.rfind(')');
    if (close == std::string::npos || close + 4 > line.size()) return std::nullopt;
    const auto fieldsStart = line.find(' ', close + 2); // skip the state letter
    if (fieldsStart == std::string::npos) return std::nullopt;
    const char* begin = line.data() + fieldsStart + 1;
    const char* end = line.data() + line.size();
    pid_t parent = 0;
    const auto [next, error] = std::from_chars(begin, end, parent);
    if (error != std::errc() || next == begin || parent < 0) return std::nullopt;
    return parent;
}

std::vector<pid_t> parentChain(pid_t pid, std::size_t limit, const std::filesystem::path& procRoot) {
    std::vector<pid_t> chain;
    pid_t current = pid;
    while (chain.size() < limit) {
        const auto parent = parentProcessID(current, procRoot);
        if (!parent || *parent < 1) break;
        if (*parent == pid || std::find(chain.begin(), chain.end(), *parent) != chain.end()) break;
        chain.push_back(*parent);
        if (*parent == 1) break; // init (or the process was orphaned): nothing above it
        current = *parent;
    }
    return chain;
}

} // namespace lumivale::app
