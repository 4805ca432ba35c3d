// Runs the real lumivale program with a given standard input and environment and collects what it
// printed and how it ended.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace lumivale::testing {

struct ToolRun {
    int exitStatus = -1; // 128 and the signal's number when a signal ended it
    std::string out;
    std::string err;
};

ToolRun runTool(const std::vector<std::string>& arguments, const std::filesystem::path& standardInput,
                const std::vector<std::string>& environment, const std::filesystem::path& scratch);

} // namespace lumivale::testing
