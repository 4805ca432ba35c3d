// Chooses how the helper is installed: through the service manager for the installed package's unit,
// or, in development builds, through the build tree's scripts.
#pragma once

#include "LumivaleAppKit/HelperInstallation/DaemonRegistration.h"
#include "LumivaleAppKit/HelperInstallation/PrivilegedInstaller.h"
#include "LumivaleAppKit/Processes/ChildRun.h"
#include "Platform/Timers/TimerService.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace lumivale {
class Localizer;
} // namespace lumivale

namespace lumivale::PrivilegedInstallers {

// The folders systemd reads system units from, in its order of precedence.
std::vector<std::filesystem::path> systemUnitFolders();

// `daemon` is asked for only when the daemon installer is made; absent: the system's service
// manager. The daemon installer is available when the helper's unit file is in one of the folders.
// The build tree's scripts run as children of `children`, which outlives the installer. `text` gives
// the failures' texts.
std::shared_ptr<PrivilegedInstaller> make(bool devBuild, timers::Executor& main, ChildRunner& children,
                                          const Localizer& text,
                                          std::function<std::shared_ptr<DaemonRegistration>()> daemon = {},
                                          const std::vector<std::filesystem::path>& unitFolders = systemUnitFolders());

} // namespace lumivale::PrivilegedInstallers
