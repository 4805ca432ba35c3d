// The text styles the views share: a point size scaled from the widget's own with an optional
// heavier weight, the secondary colour of captions and hints, and the wrapping plain-text label.
#pragma once

#include <QFont>
#include <QLabel>
#include <QString>
#include <QWidget>

#include <optional>

namespace lumivale::app {

void scaleFont(QWidget* widget, double scale, std::optional<QFont::Weight> weight = std::nullopt);
void mute(QWidget* widget);
QLabel* wrappingLabel(const QString& text, QWidget* parent);

} // namespace lumivale::app
