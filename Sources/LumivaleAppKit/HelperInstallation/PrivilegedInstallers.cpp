/*
 * Picks one of two installers from the build kind; for the daemon one it first looks for the
 * helper's unit file on disk, and it returns an installer even when none is found.
 */
#include "LumivaleAppKit/HelperInstallation/PrivilegedInstallers.h"

#include "LumivaleAppKit/HelperInstallation/DaemonPrivilegedInstaller.h"
#include "LumivaleAppKit/HelperInstallation/LiveDaemonRegistration.h"
#include "LumivaleAppKit/HelperInstallation/ScriptPrivilegedInstaller.h"
#include "LumivaleXPC/LumivaleXPCConstants.h"

#include <algorithm>

namespace lumivale::PrivilegedInstallers {

std::vector<std::filesystem::path> systemUnitFolders() {
    return {"/etc/systemd/system", "/usr/local/lib/systemd/system", "/usr/lib/systemd/system", "/lib/systemd/system"};
}

std::shared_ptr<PrivilegedInstaller> make(bool devBuild, timers::Executor& main, ChildRunner& children,
                                          const Localizer& text,
                                          std::function<std::shared_ptr<DaemonRegistration>()> daemon,
                                          const std::vector<std::filesystem::path>& unitFolders) {
    // Returns before the unit folders are searched or `daemon` is called, so neither affects a
    // development build.
    if (devBuild)
        return std::make_shared<ScriptPrivilegedInstaller>(ScriptPrivilegedInstaller::buildTreePaths(), main, text,
                                                           ScriptPrivilegedInstaller::runnerOf(children));
    const bool unitInstalled = std::any_of(unitFolders.begin(), unitFolders.end(), [](const auto& folder) {
        // With the error code, a folder that is missing or cannot be read counts as lacking the
        // unit instead of throwing.
        std::error_code error;
        return std::filesystem::exists(folder / LumivaleXPCConstants::helperUnitName(), error);
    });
    // An empty `daemon` tests false; calling it would throw std::bad_function_call.
    auto registration =
        daemon ? daemon() : std::make_shared<LiveDaemonRegistration>(LumivaleXPCConstants::helperUnitName(), main);
    // `unitInstalled` is a snapshot: a unit file added later needs another call to make().
    return std::make_shared<DaemonPrivilegedInstaller>(std::move(registration), unitInstalled, text);
}

} // namespace lumivale::PrivilegedInstallers
