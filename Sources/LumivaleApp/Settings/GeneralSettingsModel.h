// What the General tab shows and does: launch at login (the switch ends showing what the system
// reports, a failure leaves an error line), the tray-time flag in the application's preferences,
// end-of-session notifications in the controller's settings, the update row when update checks
// are configured, the hot key as text and the URL-scheme reference.
#pragma once

#include "LumivaleAppKit/LaunchAtLogin/LaunchAtLogin.h"
#include "LumivaleController/ControllerState.h"
#include "LumivaleController/L10n/Localizer.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace lumivale::defaults {
class UserDefaults;
} // namespace lumivale::defaults

namespace lumivale::app {

class AppUpdater;

class GeneralSettingsModel {
public:
    // The preferences key of the tray-time flag, shared with the tray label (absent means on).
    static constexpr std::string_view menuBarShowsTimeKey = "menuBarShowsTime";
    // Shown verbatim: two lines, commands three spaces apart.
    static constexpr std::string_view urlSchemeText =
        "lumivale://on   lumivale://off   lumivale://toggle\nlumivale://timer?minutes=60   lumivale://auto";

    struct Dependencies {
        ControllerEdits& controller;
        AppUpdater* updater = nullptr; // absent: no update row
        LaunchAtLogin launchAtLogin;
        std::shared_ptr<defaults::UserDefaults> defaults; // null: the flag reads on, writes are dropped
        std::function<bool()> hotKeyAvailable;            // null: the session takes no global keys
        std::function<void()> menuBarTimeChanged;         // the tray redraws at once; null: nobody to tell
        Localizer text;
    };

    // Reads the launch-at-login state once, as the tab is made.
    explicit GeneralSettingsModel(Dependencies dependencies);

    bool launchAtLogin() const { return launchAtLogin_; }
    // Asks the system, then shows what the system reports; a failure keeps its description.
    void setLaunchAtLogin(bool on);
    bool approvalHintShown() const { return dependencies_.launchAtLogin.requiresApproval(); }
    // The filled error line while the last change failed.
    std::optional<std::string> launchErrorLine() const;

    // The tray-time flag as stored (on when absent or unreadable).
    static bool showsMenuBarTime(const defaults::UserDefaults* defaults);
    bool showMenuBarTime() const { return showsMenuBarTime(dependencies_.defaults.get()); }
    void setShowMenuBarTime(bool on);

    bool notifyOnEnd() const { return dependencies_.controller.settings().notifyOnEnd; }
    void setNotifyOnEnd(bool on);

    bool updateRowShown() const;
    AppUpdater* updater() const { return dependencies_.updater; }

    // The shortcut, or the "not available" text where this session cannot take global keys.
    std::string hotKeyText() const;

    ControllerEdits& controller() const { return dependencies_.controller; }
    const Localizer& text() const { return dependencies_.text; }

private:
    Dependencies dependencies_;
    bool launchAtLogin_;
    std::optional<std::string> launchError_;
};

} // namespace lumivale::app
