// What the application reads from its environment, once, in main: the user's folders, the
// language, and what the desktop session says of itself. Every part below main gets what it needs
// from here and reads no variable of its own.
#pragma once

#include "LumivaleController/L10n/LanguagePreferences.h"
#include "Platform/FileSystem/UserFolders.h"

#include <optional>
#include <string>

namespace lumivale::app {

struct LaunchEnvironment {
    UserFolders folders;
    LanguagePreferences language;
    // $XDG_CURRENT_DESKTOP: the desktops whose application associations apply ("ubuntu:GNOME").
    std::optional<std::string> currentDesktop;
    // $PATH: where a program named without a folder is found.
    std::optional<std::string> searchPath;
    // $SHELL: the user's shell, which knows the search path the user's terminals have.
    std::optional<std::string> shell;
    // $XDG_SESSION_ID: the logind session the application runs in.
    std::optional<std::string> sessionID;

    // This process's environment and the password database (for a home folder the environment
    // does not give).
    static LaunchEnvironment ofThisProcess();
};

} // namespace lumivale::app
