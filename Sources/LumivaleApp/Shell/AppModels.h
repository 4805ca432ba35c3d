// The models the views are built over, handed to every widget of the popover and the windows. The
// application delegate owns all of them for the life of the process; the views keep only these
// references and change the state only through the models' operations.
#pragma once

#include "LumivaleApp/Update/AppUpdater.h"
#include "LumivaleApp/Windows/WindowManager.h"
#include "LumivaleAppKit/HelperInstallation/CLILink.h"
#include "LumivaleAppKit/HelperInstallation/HelperSetupModel.h"
#include "LumivaleAppKit/HotKey/GlobalHotKey.h"
#include "LumivaleAppKit/LaunchAtLogin/LaunchAtLogin.h"
#include "LumivaleController/L10n/Localizer.h"
#include "Platform/FileSystem/UserFolders.h"
#include "Platform/Timers/TimerService.h"

#include <functional>
#include <memory>

namespace lumivale {
class AppController;
} // namespace lumivale

namespace lumivale::defaults {
class UserDefaults;
} // namespace lumivale::defaults

namespace lumivale::app {

struct AppModels {
    AppController& controller;
    // The application's texts, in the language read at the start.
    const Localizer& text;
    // The user's folders, read at the start.
    const UserFolders& folders;
    // The user's shell, read at the start: the command-line section writes its hint for it.
    std::string shell;
    HelperSetupModel& setup;
    AppUpdater& updater;
    const LaunchAtLogin& launchAtLogin;
    const CLILink& cliLink;
    WindowManager& windows;
    // The main thread's executor, for views that start controller operations as tasks.
    timers::MainExecutor& main;
    // Runs the programs the views ask (the user's shell, for its search path) on the main loop.
    ChildRunner& children;
    // The hot key's state: unregistered until launch, then what the desktop granted.
    std::function<GlobalHotKey::State()> hotKeyState;
    // Quits the application under the quit rules (waits for the lease to be released).
    std::function<void()> requestQuit;
    // Redraws the tray after a preference it shows has changed.
    std::function<void()> trayChanged;
    // The standard user defaults ("menuBarShowsTime", "quickTimer", the helper-state preview); null
    // without a configuration folder.
    std::shared_ptr<defaults::UserDefaults> defaults;
};

} // namespace lumivale::app
