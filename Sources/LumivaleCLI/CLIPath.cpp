#include "LumivaleCLI/CLIPath.h"

#include "Platform/FileSystem/ExecutableFile.h"

#include <unistd.h>

namespace lumivale::cli {

std::optional<std::string> ownExecutablePath() {
    char buffer[4096];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer) return std::nullopt;
    return std::string(buffer, static_cast<std::size_t>(length));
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
