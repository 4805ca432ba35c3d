#include "LumivaleAppKit/HelperInstallation/CLILink.h"

#include "LumivaleIntegrations/LegacyRalo.h"
#include "Platform/FileSystem/ExecutableFile.h"

#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <system_error>
#include <vector>

namespace lumivale {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view pathMarker = "__LUMIVALE_PATH__=";

// The path with every symbolic link resolved, or the path itself when it cannot be resolved.
fs::path resolved(const fs::path& path) {
    std::error_code error;
    auto canonical = fs::canonical(path, error);
    return error ? path : canonical;
}

} // namespace

std::optional<std::string> CLILink::bundledCLIPath(const fs::path& executable) {
    const fs::path folder = executable.parent_path();
    for (const fs::path& candidate : {folder / "../share/lumivale/bin/lumivale", folder / "lumivale"})
        if (isExecutableFile(candidate)) return candidate.lexically_normal().string();
    return std::nullopt;
}

CLILink::State CLILink::state() const {
    if (!bundledCLI) return Unavailable{};
    const fs::path target = resolved(*bundledCLI);
    const fs::path link = linkPath();
    std::error_code error;
    if (fs::is_symlink(fs::symlink_status(link, error))) {
        const fs::path destination = fs::read_symlink(link, error);
        if (error) return NotLinked{};
        if (resolved(link) == target || destination == target) return Linked{};
        return LinkedElsewhere{destination.string()};
    }
    if (fs::exists(fs::symlink_status(link, error))) return Blocked{};
    return NotLinked{};
}

void CLILink::install() const {
    if (!bundledCLI) throw CLILinkError::noBundledCLI();
    const fs::path target = resolved(*bundledCLI);
    const State current = state();
    if (std::holds_alternative<Blocked>(current)) throw CLILinkError::occupied(linkPath().string());
    if (std::holds_alternative<Unavailable>(current)) throw CLILinkError::noBundledCLI();
    if (!std::holds_alternative<Linked>(current)) {
        std::error_code error;
        if (std::holds_alternative<LinkedElsewhere>(current) && !fs::remove(linkPath(), error) && error)
            throw CLILinkError::io(error.message());
        fs::create_directories(binDir(), error);
        if (error) throw CLILinkError::io(error.message());
        fs::create_symlink(target, linkPath(), error);
        if (error) throw CLILinkError::io(error.message());
    }
    LegacyRalo::removeStaleCLILink(binDir());
}

bool CLILink::isOnPath(const std::string& searchPath) const {
    // Compared as the file URLs do it: "." components and a trailing slash do not matter, "~" is
    // not expanded.
    const auto standardized = [](const fs::path& path) {
        std::string text = path.lexically_normal().string();
        while (text.size() > 1 && text.back() == '/') text.pop_back();
        return text;
    };
    const std::string reference = standardized(binDir());
    std::stringstream parts(searchPath);
    for (std::string part; std::getline(parts, part, ':');)
        if (!part.empty() && standardized(part) == reference) return true;
    return false;
}

std::string CLILink::pathHint(const std::string& shell) {
    const std::string name = fs::path(shell).filename().string();
    if (name == "fish") return "fish_add_path ~/.local/bin";
    // A terminal window starts an interactive shell that is no login shell: bash reads ~/.bashrc
    // (a new ~/.bash_profile would also stop login shells from reading Debian's ~/.profile), zsh
    // ~/.zshrc.
    if (name == "bash") return "echo 'export PATH=\"$HOME/.local/bin:$PATH\"' >> ~/.bashrc";
    return "echo 'export PATH=\"$HOME/.local/bin:$PATH\"' >> ~/.zshrc";
}

std::string CLILink::userShell(const std::optional<std::string>& shellVariable) {
    return shellVariable && !shellVariable->empty() ? *shellVariable : "/bin/bash";
}

void CLILink::loginShellPath(ChildRunner& runner, const std::string& shell,
                             std::function<void(std::optional<std::string>)> completion, double timeout) {
    // Asked as a new terminal window asks: an interactive shell that is no login shell, in the
    // session's environment. A login shell would also read ~/.profile, which puts ~/.local/bin on
    // the path once the folder exists, while the terminals of this session keep the path the
    // session started with.
    runner.start(shell, {"-i", "-c", "printf '\\n__LUMIVALE_PATH__=%s\\n' \"$PATH\""}, timeout,
                 [completion = std::move(completion)](std::optional<ChildRun::Result> result) {
                     completion(result && !result->timedOut ? parseShellPath(result->stdout) : std::nullopt);
                 });
}

std::optional<std::string> CLILink::parseShellPath(const std::string& output) {
    std::vector<std::string> lines;
    std::stringstream stream(output);
    for (std::string line; std::getline(stream, line);)
        if (!line.empty()) lines.push_back(line);
    for (auto line = lines.rbegin(); line != lines.rend(); ++line)
        if (line->starts_with(pathMarker)) return line->substr(pathMarker.size());
    return std::nullopt;
}

} // namespace lumivale
