// One running process as the watched-process matcher sees it.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace lumivale {

struct ProcessRecord {
    std::optional<std::string> path; // the full path of the executable
    std::optional<std::string> comm; // the kernel's short name
    std::vector<std::string> argv;   // argv[0] first; empty when not read

    friend bool operator==(const ProcessRecord&, const ProcessRecord&) = default;
};

} // namespace lumivale
