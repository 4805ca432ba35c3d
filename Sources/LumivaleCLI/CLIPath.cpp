#include "LumivaleCLI/CLIPath.h"

#include "Platform/FileSystem/ExecutableFile.h"
#include "Platform/ProcessInspection/OwnExecutable.h"

namespace lumivale::cli {

std::optional<std::string> ownExecutablePath() {
    auto path = process::ownExecutable();
    if (path.empty()) return std::nullopt;
    return path;
}

std::optional<std::string> preferredCLIPath(const std::filesystem::path& home,
                                            const std::optional<std::string>& ownExecutable) {
    const auto link = home / ".local" / "bin" / "lumivale";
    std::error_code error;
    if (std::filesystem::is_symlink(link, error)) {
        const auto target = std::filesystem::canonical(link, error);
        if (!error && target.filename() == "lumivale" && isExecutableFile(target)) return link.string();
    }
    return ownExecutable;
}

} // namespace lumivale::cli
