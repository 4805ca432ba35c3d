// Draws the tray icon: the status symbol, and below it the remaining time when there is one, in the
// variant of the panel it sits on.
#pragma once

#include "LumivaleApp/Tray/MenuBarLabel.h"
#include "LumivaleApp/Tray/TrayIconStyle.h"

#include <QIcon>
#include <QImage>
#include <QRect>
#include <QString>

namespace lumivale::app {

// Where the parts of an icon of `pixels` side go: the symbol's square, and the time's band below it
// (empty without a time, or where the time would not read at this size), drawn in the font or, where
// the font's digits would be too small to read, in grid digits.
struct TrayIconLayout {
    QRect symbol;
    QRect time;
    bool pixelTime = false;
};
TrayIconLayout trayIconLayout(const MenuBarLabel& presentation, int pixels);

// One square image of `pixels` side.
QImage renderTrayIcon(const MenuBarLabel& presentation, int pixels, const TrayIconStyle& style);

// The icon at the sizes tray hosts ask for; the largest, 64 pixels, is the 16-pixel form enlarged,
// for hosts that scale the largest down to 16 or 32. With a `symbolicName` and no time in the icon,
// the icon also carries the name of an installed symbolic theme icon of the status: a
// StatusNotifierItem host that finds it draws it in its panel's own colours, and uses the drawn
// pixels otherwise.
QIcon trayIcon(const MenuBarLabel& presentation, const TrayIconStyle& style, const QString& symbolicName = {});

// "<prefix>-<symbol>-symbolic", the theme name of a status symbol the package installs.
QString symbolicIconName(const QString& prefix, const std::string& symbol);

} // namespace lumivale::app
