// The text styles the views share: a point size scaled from the widget's own with an optional
// heavier weight, a named text colour (the secondary one for captions and hints), and the wrapping
// plain-text label.
#pragma once

#include "LumivaleApp/Views/NamedColors.h"

#include <QFont>
#include <QLabel>
#include <QString>
#include <QWidget>

#include <optional>

namespace lumivale::app {

void scaleFont(QWidget* widget, double scale, std::optional<QFont::Weight> weight = std::nullopt);
void setTextColor(QWidget* widget, NamedColor color);
inline void mute(QWidget* widget) { setTextColor(widget, NamedColor::secondary); }
QLabel* wrappingLabel(const QString& text, QWidget* parent);

} // namespace lumivale::app
