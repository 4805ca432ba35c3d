// Whether the desktop asks applications not to animate: Qt's general UI effects switched off by the
// platform theme, or the GTK setting gtk-enable-animations=false that GNOME-like desktops keep in
// $XDG_CONFIG_HOME/gtk-3.0/settings.ini. Read when the popover opens.
#pragma once

#include <string_view>

namespace lumivale::app {

bool systemReducesMotion();
// The GTK settings file's text: true when it switches animations off.
bool gtkSettingsDisableAnimations(std::string_view settingsText);

} // namespace lumivale::app
