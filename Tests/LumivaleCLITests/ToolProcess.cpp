/*
 * Hands the program at LUMIVALE_CLI_PATH to runToCompletion and repacks the result as a ToolRun.
 */
#include "LumivaleCLITests/ToolProcess.h"

#include "Support/HelperProcess.h"

namespace lumivale::testing {

ToolRun runTool(const std::vector<std::string>& arguments, const std::filesystem::path& standardInput,
                const std::vector<std::string>& environment, const std::filesystem::path& scratch) {
    const auto result = runToCompletion(LUMIVALE_CLI_PATH, arguments, scratch, {standardInput, environment});
    // Filled by position in ToolRun's field order; out and err are both strings, so swapping them
    // would still compile.
    return ToolRun{result.status, result.output, result.errors};
}

} // namespace lumivale::testing
