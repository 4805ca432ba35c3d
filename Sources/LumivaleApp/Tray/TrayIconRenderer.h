// Draws the tray icon: the status symbol, and below it the remaining time when there is one.
#pragma once

#include "LumivaleApp/Tray/TrayPresentation.h"

#include <QColor>
#include <QIcon>
#include <QImage>

namespace lumivale::app {

// One square image of `pixels` side; `symbolColor` for the idle (secondary) tint, the named tint
// otherwise.
QImage renderTrayIcon(const TrayPresentation& presentation, int pixels, const QColor& symbolColor);

// The icon at the sizes tray hosts ask for.
QIcon trayIcon(const TrayPresentation& presentation, const QColor& symbolColor);

} // namespace lumivale::app
