// Who sent a command URL. The desktop runs our URL forwarder through a chain of launchers: the
// open tools, shells that run a command line or a script (xdg-open is one), the desktop portal.
// The sender is the program that started that chain: the first ancestor of the forwarder that is
// none of them, or a process of a web browser, which counts as that browser wherever it stands. An
// interactive shell is where a person typed the command, so it is a sender, not a launcher. A
// sender that cannot be found (the chain was cut because a launcher exited and the forwarder was
// reparented to PID 1 or the session's service manager, or a process could not be read) is
// unidentified.
#pragma once

#include "LumivaleController/Commands/DesktopApplications.h"
#include "LumivaleController/Commands/SenderProcessFacts.h"
#include "LumivaleController/Commands/URLCommandSender.h"
#include "Platform/ProcessInspection/ProcessInspector.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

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

// This application: a process in a scope named after its bundle identifier is this application
// only when it runs this executable (anything can be started in a scope of any name).
struct OwnApplication {
    std::string bundleID;
    std::string executablePath;
};

// The sender of the URL that the forwarder process `forwarder` carries.
Located locate(pid_t forwarder, const process::ProcessInspector& processes, const DesktopApplications& applications,
               const OwnApplication& own = {});

// The facts of one process. Only a running process can be an application: every process of a web
// browser's scope is that browser; in the scope of another application only the process its
// launcher started there (its parent lies outside) is the application; outside a scope a process
// is a web browser when it runs one's program.
SenderProcessFacts facts(pid_t pid, const process::ProcessInspector& processes, const DesktopApplications& applications,
                         const OwnApplication& own = {});

// The desktop application ID of the systemd scope or service a process runs in
// ("app-gnome-org.mozilla.firefox-4242.scope", "app-org.kde.konsole@1a2b.service"; a snap's
// "snap.firefox.firefox-<uuid>.scope" gives the ID of the snap's entry, "firefox_firefox"), from
// the text of /proc/<pid>/cgroup.
std::optional<std::string> applicationID(std::string_view controlGroups);

// Whether a process name or executable is an open tool, a shell, or a service manager that
// adopts orphans (PID 1, the user's systemd).
bool isOpenTool(std::string_view name, std::string_view executablePath);
bool isShell(std::string_view name, std::string_view executablePath);
bool isSubreaper(std::string_view name, std::string_view executablePath);
// Whether a shell's arguments make it run a command line ("-c") or a script rather than read
// commands from a person.
bool runsCommandOrScript(const std::vector<std::string>& shellArguments);

} // namespace lumivale::URLSenderResolver
