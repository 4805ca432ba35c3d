// Whether the desktop asks applications not to animate: Qt's general UI effects switched off by the
// platform theme, or the GTK setting gtk-enable-animations=false that GNOME-like desktops keep in
// <configuration folder>/gtk-3.0/settings.ini. Read when the popover opens.
#pragma once

#include <filesystem>
#include <string_view>

namespace lumivale::app {

// configHome: the user's configuration folder (UserFolders::configHome).
bool systemReducesMotion(const std::filesystem::path& configHome);
// The GTK settings file's text: true when it switches animations off.
bool gtkSettingsDisableAnimations(std::string_view settingsText);

} // namespace lumivale::app
