// The tray's status symbols and the digits of the time drawn on the pixel grid, for icons too small
// for the drawings: there a stroke of a drawing falls between two pixels and fades, a gap closes.
// Here every part is whole pixels at full strength and every hole and gap at least a pixel wide.
#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPoint>

#include <optional>
#include <string_view>

namespace lumivale::app::PixelGlyphs {

// The symbol's grid form for a square of `pixels` side, in `color`, centred (an odd remainder falls
// below and to the right of it); a null image where the symbol has no form that fits, or where the
// square is large enough for the drawing.
QImage symbol(std::string_view symbol, int pixels, const QColor& color);

// The digits and the colon of a time, `textHeight` pixels high, a pixel apart.
inline constexpr int textHeight = 5;

// The width of `text` in grid digits; absent when it holds a character other than digits and colons.
std::optional<int> textWidth(std::string_view text);

// Draws `text` in grid digits with its top left corner at `at`; nothing for a text `textWidth` refuses.
void drawText(QPainter& painter, QPoint at, std::string_view text, const QColor& color);

} // namespace lumivale::app::PixelGlyphs
