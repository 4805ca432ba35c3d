#include "LumivaleAppKit/Integrations/LiveAgentIntegrations.h"

#include "LumivaleIntegrations/HookConfigError.h"
#include "LumivaleIntegrations/HookInstaller.h"
#include "Platform/FileSystem/ExecutableFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <set>

namespace lumivale {

LiveAgentIntegrations::LiveAgentIntegrations(std::filesystem::path home, std::optional<std::string> bundledCLI)
    : home_(std::move(home)), bundledCLI_(std::move(bundledCLI)) {}

std::optional<std::string> LiveAgentIntegrations::stableCLIPath() const {
    const auto link = home_ / ".local/bin/lumivale";
    std::error_code error;
    if (!std::filesystem::is_symlink(link, error)) return std::nullopt;
    const auto target = std::filesystem::canonical(link, error);
    if (error || target.filename() != "lumivale" || !isExecutableFile(target.string())) return std::nullopt;
    return link.string();
}

std::optional<std::string> LiveAgentIntegrations::bundledCLIPath() const {
    if (!bundledCLI_ || !isExecutableFile(*bundledCLI_)) return std::nullopt;
    return std::filesystem::path(*bundledCLI_).lexically_normal().string();
}

std::optional<std::string> LiveAgentIntegrations::preferredCLIPath() const {
    if (auto stable = stableCLIPath()) return stable;
    return bundledCLIPath();
}

std::vector<std::string> LiveAgentIntegrations::ownCLIPaths() const {
    std::vector<std::string> paths;
    for (auto path : {stableCLIPath(), bundledCLIPath()})
        if (path) paths.push_back(std::move(*path));
    return paths;
}

namespace {

// The path with every symbolic link resolved; the path itself when it cannot be resolved.
std::string resolvingSymlinks(const std::string& path) {
    std::error_code error;
    const auto resolved = std::filesystem::canonical(path, error);
    return error ? path : resolved.string();
}

} // namespace

bool LiveAgentIntegrations::isOwnCLI(const std::string& toolPath) const {
    std::set<std::string> own;
    for (const auto& path : ownCLIPaths()) own.insert({path, resolvingSymlinks(path)});
    return own.empty() || own.contains(toolPath) || own.contains(resolvingSymlinks(toolPath));
}

HookInstallState LiveAgentIntegrations::state(AgentIntegration agent) {
    return HookInstaller(agent, defaultConfigURL(agent, home_), isExecutableFile).state();
}

void LiveAgentIntegrations::install(AgentIntegration agent) {
    const auto tool = preferredCLIPath();
    if (!tool) throw HookConfigError::io("lumivale CLI not found in the app bundle");
    static_cast<void>(HookInstaller(agent, defaultConfigURL(agent, home_), isExecutableFile).install(*tool));
}

void LiveAgentIntegrations::uninstall(AgentIntegration agent) {
    static_cast<void>(HookInstaller(agent, defaultConfigURL(agent, home_), isExecutableFile).uninstall());
}

} // namespace lumivale
