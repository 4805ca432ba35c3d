// Launching the application when the user logs in: an XDG autostart entry
// $XDG_CONFIG_HOME/autostart/<bundle id>.desktop that runs the application's executable. The state
// lives in that file and is read back from it on every question; an entry the user's desktop marked
// Hidden=true (or X-GNOME-Autostart-enabled=false) counts as off.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

namespace lumivale {

// Turning launch at login on or off failed; the message is the sentence to show.
class LaunchAtLoginError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class LaunchAtLogin {
public:
    // autostartFolder: where the entry goes; executable: the absolute path the entry runs.
    LaunchAtLogin(std::filesystem::path autostartFolder, std::string executable, std::string appName,
                  std::string entryName);

    const std::filesystem::path& entryPath() const { return entryPath_; }

    // The entry exists, has a [Desktop Entry] group and is not hidden or disabled.
    bool isEnabled() const;
    // Nothing on Linux waits for the user's approval.
    bool requiresApproval() const { return false; }
    // On: writes the entry atomically (mode 0644; the folder is created when missing). Off: removes
    // the entry. Throws LaunchAtLoginError, leaving the previous state in place.
    void set(bool enabled) const;

    // The entry's text for this executable and application name. Throws LaunchAtLoginError when the
    // path cannot be written into a desktop entry (not absolute, not UTF-8, control characters) or
    // would not be read back alike by every desktop (a backslash).
    static std::string entryText(const std::string& executable, const std::string& appName);

private:
    std::filesystem::path entryPath_;
    std::string executable_;
    std::string appName_;
};

} // namespace lumivale
