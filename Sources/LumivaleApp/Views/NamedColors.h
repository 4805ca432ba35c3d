// The named colours of the views on the palette a window really has. A text in a named colour is
// derived from the palette's text and window colours so that it reads on that window, light or dark,
// by 4.5:1 (with room for the antialiased edges of small glyphs); a symbol keeps the bright tint
// wherever it stands out by 3:1 and is deepened (on a light window) only as far as it needs (with
// room for a translucent fill drawn a unit off). Derived colours are derived again when the palette
// changes (TextStyle, SymbolImage, ButtonSymbol).
#pragma once

#include "LumivaleApp/Views/StatusStyle.h"

#include <QColor>
#include <QPalette>

namespace lumivale::app {

// A text in `color`, written in a palette whose text colour is `text` on `background`: the
// primary colour is `text` itself, the secondary one the faintest mix of the background with the
// text that still reads, and a tint its bright colour moved towards `text` until it reads.
QColor textColor(NamedColor color, const QColor& text, const QColor& background);
// On the palette's window: from its WindowText over its Window.
QColor textColor(NamedColor color, const QPalette& palette);

// A symbol in `color` on the same terms: the bright tint where it stands out, else moved towards
// `text`; the primary and secondary symbols are as their texts.
QColor symbolColor(NamedColor color, const QColor& text, const QColor& background);
QColor symbolColor(NamedColor color, const QPalette& palette);

} // namespace lumivale::app
