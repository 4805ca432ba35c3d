// The windows' palette by the desktop's colour scheme where Qt does not follow it: Qt 6.4 on GNOME
// (its own GNOME theme, without a GTK platform theme plugin) gives light windows whatever the desktop
// prefers. Where the desktop prefers dark and Qt's palette is light, the windows take GNOME's own
// dark colours (Adwaita's, as GTK 3 draws them); in every other case Qt's palette stays, which
// follows the desktop wherever its platform theme can (Plasma, a GTK theme plugin, a user's choice).
// A preference for light never lightens a dark palette Qt was given: that is the user's choice.
#pragma once

#include "LumivaleApp/Views/DesktopAppearance.h"

#include <QPalette>

#include <optional>

namespace lumivale::app {

// The palette the application takes for `scheme`, given the palette Qt itself gives it.
QPalette paletteFollowing(std::optional<ColorScheme> scheme, const QPalette& qtPalette);

// GNOME's dark colours for every role, disabled texts dimmed, each text by 4.5:1 or better on the
// backgrounds it is drawn on.
QPalette gnomeDarkPalette();

} // namespace lumivale::app
