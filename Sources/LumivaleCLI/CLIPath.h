// Which path of this tool the agents' hooks should run: the stable link ~/.local/bin/lumivale when
// it leads to an executable named "lumivale", so the hooks survive the tool moving; otherwise this
// very executable.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace lumivale::cli {

std::optional<std::string> ownExecutablePath();

std::optional<std::string> preferredCLIPath(const std::filesystem::path& home,
                                            const std::optional<std::string>& ownExecutable);

} // namespace lumivale::cli
