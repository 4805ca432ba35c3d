// Contrast between colours as WCAG measures it, and the shade of a colour that reaches a contrast:
// what keeps texts and symbols readable on whatever palette the desktop gives the windows.
#pragma once

#include <QColor>

namespace lumivale::app {

// What a text needs against its background (WCAG 1.4.3), and a symbol (WCAG 1.4.11).
inline constexpr double readableTextContrast = 4.5;
inline constexpr double visibleSymbolContrast = 3.0;
// What derived text colours aim at: the strongest pixel of a small antialiased glyph falls a few
// percent short of the text's colour (a 4.52:1 caption's shows 4.39:1), and it should read too.
inline constexpr double aimedTextContrast = 4.8;
// What derived symbol colours aim at: a translucent fill is drawn a unit or so off the colour it is
// computed as, which takes a symbol derived to 3:1 on it just under.
inline constexpr double aimedSymbolContrast = 3.1;

// The contrast ratio of two opaque colours (WCAG's relative luminance), 1 to 21.
double contrastRatio(const QColor& a, const QColor& b);

// `top` drawn at `opacity` over the opaque `bottom`, as a painter blends it.
QColor composite(const QColor& top, double opacity, const QColor& bottom);

// The first colour on the way from `color` to `towards` (mixed channel by channel, in whole 8-bit
// steps as it is drawn) that stands out from `background` by `ratio`: `color` itself where it does
// already, `towards` where nothing on the way does.
QColor shadeReaching(const QColor& color, const QColor& towards, const QColor& background, double ratio);

} // namespace lumivale::app
