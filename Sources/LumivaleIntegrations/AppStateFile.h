// state.json in the application's data folder: written by the running application, read by the
// command-line tool, which trusts it only while the process that wrote it still runs and is the
// application. Writing and removing log their failures and carry on; reading gives absent.
#pragma once

#include "LumivaleIntegrations/AppStateReport.h"
#include "Platform/FileSystem/UserFolders.h"
#include "Platform/ProcessInspection/ProcessInspector.h"

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace lumivale::AppStateFile {

// The files written for other readers are larger than this only when something is wrong.
inline constexpr std::size_t maximumFileSize = 4 * 1024 * 1024;

// The user's state file: supportDirectory/state.json.
std::filesystem::path location(const UserFolders& folders);

// Pretty-printed with sorted keys, the folder created (0700) when missing and written only while it
// is the user's own, replaced atomically with mode 0600 (the report names the user's working
// folders).
void write(const AppStateReport& report, const std::filesystem::path& to) noexcept;
std::optional<AppStateReport> read(const std::filesystem::path& from) noexcept;
void remove(const std::filesystem::path& at) noexcept;

// The system's process table.
const process::ProcessInspector& liveProcesses();

// The null signal reaches the process, or is refused only for lack of permission.
bool isAlive(pid_t pid, const process::ProcessInspector& processes = liveProcesses());
// The process's executable is the application's (isAppExecutablePath).
bool isAppProcess(pid_t pid, const process::ProcessInspector& processes = liveProcesses());
// The file name the application's executable is installed under (that of the installed
// application in the product's signing identities).
const std::string& appExecutableName();
// A path whose last component is the application's installed executable name. The kernel marks an
// executable replaced on disk (a package upgrade while it runs) with " (deleted)"; that process
// still is the application.
bool isAppExecutablePath(std::string_view path);

// The report, only while its pid is positive, that process is alive and isAppProcess holds for it.
std::optional<AppStateReport> runningAppReport(const std::filesystem::path& from,
                                               const std::function<bool(pid_t)>& isAppProcess,
                                               const process::ProcessInspector& processes = liveProcesses());

} // namespace lumivale::AppStateFile
