// The colour of the panel behind the tray icon, read from the screen's pixels where the tray does
// not publish its colours. Only the ring of one pixel around the icon and the icon's own outermost
// pixels count: our glyphs take at most a few of those, so what we draw does not decide the result.
#pragma once

#include <QColor>
#include <QImage>
#include <QRect>

#include <optional>

namespace lumivale::app {

// The rectangle of the screen to read for an icon at `icon`: the icon and the ring around it, within
// `screen`.
QRect panelSampleArea(const QRect& icon, const QRect& screen);

// The panel's colour in `pixels`, the screen read over an area that holds the icon at `icon` (in the
// image's coordinates): the pixel of median luminance of the ring and the icon's outer frame. Absent
// when there is no such pixel.
std::optional<QColor> panelColourOf(const QImage& pixels, const QRect& icon);

} // namespace lumivale::app
