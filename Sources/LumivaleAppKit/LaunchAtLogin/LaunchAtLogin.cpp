#include "LumivaleAppKit/LaunchAtLogin/LaunchAtLogin.h"

#include "LumivaleAppKit/DesktopEntries/DesktopEntry.h"
#include "LumivaleAppKit/Stores/StoreFile.h"
#include "Platform/SystemError/ErrnoText.h"

#include <unistd.h>

#include <cerrno>

namespace lumivale {

namespace {

constexpr std::size_t maximumEntrySize = 1024 * 1024;

// The command line that starts the executable. GLib's launcher looks the program up as the Exec
// line writes it, before "%%" becomes "%", and so finds no program whose path holds a "%": such a
// program is started by the shell, which is given the path as its $0 and never reads it as code.
std::vector<std::string> launchCommand(const std::string& executable) {
    if (executable.find('%') == std::string::npos) return {executable};
    return {"/bin/sh", "-c", "exec \"$0\"", executable};
}

} // namespace

LaunchAtLogin::LaunchAtLogin(std::filesystem::path autostartFolder, std::string executable, std::string appName,
                             std::string entryName)
    : entryPath_(std::move(autostartFolder) / entryName), executable_(std::move(executable)),
      appName_(std::move(appName)) {}

std::string LaunchAtLogin::entryText(const std::string& executable, const std::string& appName) {
    if (executable.empty() || executable.front() != '/' || !DesktopEntry::isRepresentable(executable))
        throw LaunchAtLoginError("Cannot launch \"" + executable +
                                 "\" at login: the path cannot be written "
                                 "into an autostart entry");
    // systemd's autostart generator, which starts the entries of GNOME sessions, undoes the
    // escapes of a backslash once more than the desktop-entry rules do, and so never finds the
    // program; no spelling of it reaches both that reader and GLib's unchanged.
    if (executable.find('\\') != std::string::npos)
        throw LaunchAtLoginError("Cannot launch \"" + executable +
                                 "\" at login: desktops read a backslash in the path differently; "
                                 "move the application to a folder without one");
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Version=1.5\n"
           "Name=" +
           DesktopEntry::escapedString(appName) +
           "\n"
           "Exec=" +
           DesktopEntry::execValue(launchCommand(executable)) +
           "\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

bool LaunchAtLogin::isEnabled() const {
    const auto file = StoreFile::read(entryPath_, maximumEntrySize);
    if (!file.ok() || !file.value()) return false;
    const auto group = DesktopEntry::mainGroup(*file.value());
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
        if (const auto written = StoreFile::write(entryPath_, text, 0644, FolderUse::shared); !written.ok())
            throw LaunchAtLoginError(written.error().what());
        return;
    }
    if (::unlink(entryPath_.c_str()) != 0 && errno != ENOENT)
        throw LaunchAtLoginError(failedTo("remove", entryPath_.native(), errno));
}

} // namespace lumivale
