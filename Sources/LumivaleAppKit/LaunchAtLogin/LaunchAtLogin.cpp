#include "LumivaleAppKit/LaunchAtLogin/LaunchAtLogin.h"

#include "LumivaleAppKit/LaunchAtLogin/DesktopEntry.h"
#include "LumivaleAppKit/Stores/StoreFile.h"
#include "LumivaleXPC/LumivaleBuildConfig.h"
#include "Platform/FileSystem/UserHome.h"
#include "Platform/ProcessInspection/OwnExecutable.h"
#include "Platform/SystemError/ErrnoText.h"
#include "Platform/UserDefaults/DefaultsFolder.h"

#include <unistd.h>

#include <cerrno>

namespace lumivale {

namespace {

constexpr std::size_t maximumEntrySize = 1024 * 1024;

} // namespace

LaunchAtLogin::LaunchAtLogin(std::filesystem::path autostartFolder, std::string executable, std::string appName,
                             std::string entryName)
    : entryPath_(std::move(autostartFolder) / entryName), executable_(std::move(executable)),
      appName_(std::move(appName)) {}

LaunchAtLogin LaunchAtLogin::live() {
    const auto config = defaults::configHome(defaults::environmentValue("XDG_CONFIG_HOME"),
                                             defaults::environmentValue("HOME").value_or(currentUserHome().string()));
    return LaunchAtLogin(config.value_or(currentUserHome() / ".config") / "autostart", process::ownExecutable(),
                         LumivaleBuildConfig::appName(), LumivaleBuildConfig::bundleID() + ".desktop");
}

std::string LaunchAtLogin::entryText(const std::string& executable, const std::string& appName) {
    if (executable.empty() || executable.front() != '/' || !DesktopEntry::isRepresentable(executable))
        throw LaunchAtLoginError("Cannot launch \"" + executable +
                                 "\" at login: the path cannot be written "
                                 "into an autostart entry");
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Version=1.5\n"
           "Name=" +
           DesktopEntry::escapedString(appName) +
           "\n"
           "Exec=" +
           DesktopEntry::execValue({executable}) +
           "\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

bool LaunchAtLogin::isEnabled() const {
    const auto file = StoreFile::read(entryPath_, maximumEntrySize);
    if (file.status != StoreFile::ReadStatus::ok) return false;
    const auto group = DesktopEntry::mainGroup(file.bytes);
    if (!group) return false;
    const auto value = [&](const char* key) {
        const auto found = group->find(key);
        return found == group->end() ? std::string() : found->second;
    };
    return value("Hidden") != "true" && value("X-GNOME-Autostart-enabled") != "false" && !value("Exec").empty();
}

void LaunchAtLogin::set(bool enabled) const {
    if (enabled) {
        const auto text = entryText(executable_, appName_);
        // The autostart folder is the desktop's, which a user may keep as a link into their dotfiles.
        if (auto error = StoreFile::write(entryPath_, text, 0644, FolderUse::shared)) throw LaunchAtLoginError(*error);
        return;
    }
    if (::unlink(entryPath_.c_str()) != 0 && errno != ENOENT)
        throw LaunchAtLoginError("Failed to remove " + entryPath_.string() + ": " + errnoText(errno));
}

} // namespace lumivale
