/*
 * Gathers the launch's environment readings into one value, so a variable changed later does not
 * alter the session strings already taken.
 */
#include "LumivaleApp/Shell/LaunchEnvironment.h"

namespace lumivale::app {

LaunchEnvironment LaunchEnvironment::ofThisProcess() {
    // Designated initializers must follow the order in which the struct declares its fields; a
    // reordered field does not compile.
    return {.folders = UserFolders::fromEnvironment(),
            .language = LanguagePreferences::fromEnvironment(),
            .currentDesktop = processEnvironment("XDG_CURRENT_DESKTOP"),
            .searchPath = processEnvironment("PATH"),
            .shell = processEnvironment("SHELL"),
            .sessionID = processEnvironment("XDG_SESSION_ID")};
}

} // namespace lumivale::app
