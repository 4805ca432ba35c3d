// The text styles the views share: a point size scaled from the widget's own with an optional
// heavier weight, a named text colour (the secondary one for captions and hints), the wrapping
// plain-text label and the centred paragraph.
#pragma once

#include "LumivaleApp/Views/NamedColors.h"

#include <QFont>
#include <QLabel>
#include <QString>
#include <QWidget>

#include <optional>

namespace lumivale::app {

// The callout style: a little smaller than the body text.
inline constexpr double calloutScale = 0.95;

void scaleFont(QWidget* widget, double scale, std::optional<QFont::Weight> weight = std::nullopt);
// Writes the widget's text in `color`, derived from the text colour around it (its parent's) against
// its own window colour, and derived again whenever its palette or its parent changes: a desktop
// switching to a dark scheme, a box of another background colour it moves into.
void setTextColor(QWidget* widget, NamedColor color);
// A text field's placeholder in the secondary colour, derived from the field's text over its base
// (the palette's own PlaceholderText is often left at Qt's default, which reads on no dark scheme).
void makePlaceholderReadable(QWidget* field);
inline void mute(QWidget* widget) { setTextColor(widget, NamedColor::secondary); }
QLabel* wrappingLabel(const QString& text, QWidget* parent);
// Makes `label` a centred paragraph of a fixed width, as tall as its wrapped lines need (a layout
// asks a label's height for the width of its whole row, wider than a paragraph of this kind).
void makeParagraph(QLabel* label, int width);

} // namespace lumivale::app
