#include "LumivaleIntegrations/AppStateFile.h"

#include "LumivaleIntegrations/AppStateReportCoding.h"
#include "LumivaleXPC/LumivaleBuildConfig.h"
#include "LumivaleXPC/LumivaleSigningIdentities.h"
#include "LumivaleXPC/LumivaleXPCConstants.h"
#include "Platform/FileSystem/AtomicFile.h"
#include "Platform/ProcessInspection/ExecutablePath.h"
#include "Platform/ProcessInspection/ProcFSInspector.h"
#include "Platform/SystemLog/Logger.h"

#include <unistd.h>

#include <cerrno>

namespace lumivale::AppStateFile {

namespace {

// The file is advisory: the application carries on without it, but a failure is logged.
const Logger& stateFileLog() {
    static const Logger log(LumivaleBuildConfig::bundleID(), "state");
    return log;
}

} // namespace

std::filesystem::path location(const UserFolders& folders) {
    return LumivaleBuildConfig::supportDirectory(folders) / "state.json";
}

void write(const AppStateReport& report, const std::filesystem::path& to) noexcept {
    try {
        const std::string bytes = json::writePretty(toJSON(report));
        if (auto error = createPrivateFolders(to.parent_path())) throw *error;
        // Worth nothing after a crash of the machine (no application runs then): not synced.
        AtomicFile::write(bytes, to, {.permissions = 0600, .durable = false});
    } catch (const std::exception& error) {
        stateFileLog().error("Failed to write the application state: {}", error.what());
    } catch (...) {
        stateFileLog().error("Failed to write {}", to.string());
    }
}

std::optional<AppStateReport> read(const std::filesystem::path& from) noexcept {
    try {
        const auto contents = linuxFileSystem().readRegularFile(from, maximumFileSize);
        if (!contents.ok()) return std::nullopt;
        return appStateReportFromJSON(json::parse(contents.value().bytes));
    } catch (...) {
        return std::nullopt;
    }
}

void remove(const std::filesystem::path& at) noexcept {
    if (::unlink(at.c_str()) != 0 && errno != ENOENT)
        stateFileLog().error("{}", failedTo("remove", at.native(), errno));
}

const process::ProcessInspector& liveProcesses() {
    static const process::ProcFSInspector inspector; // holds only a descriptor of /proc
    return inspector;
}

bool isAlive(pid_t pid, const process::ProcessInspector& processes) { return processes.isAlive(pid); }

bool isAppProcess(pid_t pid, const process::ProcessInspector& processes) {
    const auto path = processes.executablePath(pid);
    return path && isAppExecutablePath(*path);
}

const std::string& appExecutableName() {
    static const std::string name = [] {
        const auto identities = LumivaleSigningIdentities::installed();
        const auto app = identities.executables.find(LumivaleXPCConstants::appBundleID());
        return app == identities.executables.end() ? std::string() : app->second.filename().string();
    }();
    return name;
}

bool isAppExecutablePath(std::string_view path) {
    path = process::withoutReplacedMark(path);
    if (appExecutableName().empty()) return false;
    return path.ends_with("/" + appExecutableName());
}

std::optional<AppStateReport> runningAppReport(const std::filesystem::path& from,
                                               const std::function<bool(pid_t)>& isAppProcess,
                                               const process::ProcessInspector& processes) {
    auto report = read(from);
    if (!report || report->pid <= 0) return std::nullopt;
    if (!isAlive(report->pid, processes)) return std::nullopt;
    if (!isAppProcess(report->pid)) return std::nullopt;
    return report;
}

} // namespace lumivale::AppStateFile
