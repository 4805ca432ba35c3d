// What the desktop says about its colours, as the application hears it (DesktopAppearanceWatch):
// the windows' palette follows its colour scheme (SchemePalette), and the tray icon's variant the
// most specific of its words about the panel (TrayIconStyle).
#pragma once

#include <QColor>

#include <optional>

namespace lumivale::app {

// The values of org.freedesktop.appearance color-scheme.
enum class ColorScheme { noPreference, preferDark, preferLight };

// Each part is absent where the desktop does not tell.
struct DesktopAppearance {
    std::optional<QColor> trayForeground; // an XEmbed tray's own colours
    std::optional<ColorScheme> colorScheme;
    QColor themeWindow = Qt::white;        // the window colour of the application's palette
    std::optional<QColor> panelBehindIcon; // read from the screen around an XEmbed tray icon
    bool panelUnseen = false;              // the icon shows on a StatusNotifierItem host's panel

    friend bool operator==(const DesktopAppearance&, const DesktopAppearance&) = default;
};

} // namespace lumivale::app
