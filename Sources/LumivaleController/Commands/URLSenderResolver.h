// Who sent a command URL. The desktop runs our URL forwarder through a chain of launchers (the
// open tools, a shell they run, the desktop portal); the sender is the first ancestor of the
// forwarder that is none of them. A sender that cannot be found (the chain was cut because a
// launcher exited and the forwarder was reparented to PID 1 or the session's service manager, or
// a process could not be read) is unidentified.
#pragma once

#include "LumivaleController/Commands/DesktopApplications.h"
#include "LumivaleController/Commands/SenderProcessFacts.h"
#include "LumivaleController/Commands/URLCommandSender.h"
#include "Platform/ProcessInspection/ProcessInspector.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace lumivale::URLSenderResolver {

// Executables whose commands run without confirmation whoever ran them. None on Linux: the open
// tools are also what web browsers run to open a link, so they are looked past instead.
const std::set<std::string, std::less<>>& trustedToolPaths();

// The sender record of a process: none without a process ID above 0 or without facts. A running
// application gives its ID, name and web-link registration; any other process its name, and
// counts as exited unless it is running.
std::optional<URLCommandSender> resolve(std::optional<pid_t> pid, const std::optional<SenderProcessFacts>& facts);

struct Located {
    std::optional<pid_t> pid;                // absent: unidentified
    std::optional<SenderProcessFacts> facts; // absent: unidentified
    friend bool operator==(const Located&, const Located&) = default;
};

// The sender of the URL that the forwarder process `forwarder` carries.
Located locate(pid_t forwarder, const process::ProcessInspector& processes, const DesktopApplications& applications);

// The facts of one process.
SenderProcessFacts facts(pid_t pid, const process::ProcessInspector& processes,
                         const DesktopApplications& applications);

// The desktop application ID of the systemd scope or service a process runs in
// ("app-gnome-org.mozilla.firefox-4242.scope", "app-org.kde.konsole@1a2b.service"), from the text
// of /proc/<pid>/cgroup.
std::optional<std::string> applicationID(std::string_view controlGroups);

// Whether a process name or executable is an open tool, a shell, or a service manager that
// adopts orphans (PID 1, the user's systemd).
bool isOpenTool(std::string_view name, std::string_view executablePath);
bool isShell(std::string_view name, std::string_view executablePath);
bool isSubreaper(std::string_view name, std::string_view executablePath);

} // namespace lumivale::URLSenderResolver
