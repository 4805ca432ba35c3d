// The translucent rounded backgrounds of boxes, banners and pills: the colour at the given opacity
// over the box, its corners rounded, drawn antialiased.
#pragma once

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>
#include <QWidget>

namespace lumivale::app {

inline void paintRoundedFill(QWidget* widget, const QRectF& box, qreal radius, QColor color, qreal opacity) {
    QPainter painter(widget);
    painter.setRenderHint(QPainter::Antialiasing);
    color.setAlphaF(static_cast<float>(opacity)); // Qt keeps the alpha as a float
    QPainterPath path;
    path.addRoundedRect(box, radius, radius);
    painter.fillPath(path, color);
}

} // namespace lumivale::app
