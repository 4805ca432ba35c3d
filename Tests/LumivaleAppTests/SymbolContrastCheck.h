// Finds the symbols of a shown window that do not stand out: each label's one-colour image and each
// button's icon whose strongest pixel stands out by less than 3:1 from what is drawn behind it. The
// symbol's colour is read from the image as drawn (its most opaque pixel, at that pixel's opacity:
// a stroke thinner than a pixel covers none whole), the background from the window as drawn around
// it (the colour most of the box shows, the symbol's own colour left out, the page of a scroll area
// whole), so that a symbol kept in the colours of a palette the window no longer has is found.
// Many-coloured images (the application's icon) are pictures, not symbols, and are left out.
#pragma once

#include "LayoutCheck.h"
#include "LumivaleApp/Views/Contrast.h"
#include "TextContrastCheck.h"

#include <QAbstractButton>
#include <QLabel>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace lumivale::app::testing {

// The colour of a one-colour image: that of its most opaque pixel, with that pixel's opacity. Absent
// for an empty image, and for one whose well-covered pixels are of more than one colour.
inline std::optional<QColor> symbolColourOf(const QImage& drawn) {
    const QImage image = drawn.convertToFormat(QImage::Format_ARGB32);
    std::optional<QRgb> strongest;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (const QRgb pixel = image.pixel(x, y); !strongest || qAlpha(pixel) > qAlpha(*strongest))
                strongest = pixel;
    if (!strongest || qAlpha(*strongest) == 0) return std::nullopt;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qAlpha(pixel) < 128) continue;
            const auto apart = [&](int (*channel)(QRgb)) {
                return std::abs(channel(pixel) - channel(*strongest)) > 24;
            };
            if (apart(qRed) || apart(qGreen) || apart(qBlue)) return std::nullopt;
        }
    return QColor(qRed(*strongest), qGreen(*strongest), qBlue(*strongest), qAlpha(*strongest));
}

inline std::vector<std::string> symbolContrastFaults(QWidget& window) {
    std::vector<std::string> faults;
    Canvases canvases(window);
    const auto check = [&](const QWidget* widget, const QImage& symbol, const QRect& around) {
        const auto colour = symbolColourOf(symbol);
        if (!colour) return;
        const auto [canvas, drawn] = canvases.of(widget);
        const QColor opaque = colour->toRgb();
        const QColor behind =
            backgroundIn(*drawn, QRect(widget->mapTo(canvas, around.topLeft()), around.size()), QColor(opaque.rgb()));
        const QColor seen = composite(QColor(opaque.rgb()), colour->alphaF(), behind);
        const double ratio = contrastRatio(seen, behind);
        if (ratio < visibleSymbolContrast)
            faults.push_back(std::to_string(ratio).substr(0, 4) + ":1, symbol " + seen.name().toStdString() + " on " +
                             behind.name().toStdString() + " in " + describe(widget));
    };
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        // Only what the window shows, and not what is disabled: its symbol is dimmed on purpose.
        if (!widget->isVisibleTo(&window) || !widget->isEnabled() || widget->width() == 0) continue;
        if (const auto* label = qobject_cast<const QLabel*>(widget); label && !label->pixmap().isNull())
            // A small symbol fills most of its label: the ring around it tells what is behind it too.
            check(label, label->pixmap().toImage(), label->rect().adjusted(-4, -4, 4, 4));
        if (const auto* button = qobject_cast<const QAbstractButton*>(widget); button && !button->icon().isNull())
            check(button,
                  button->icon()
                      .pixmap(button->iconSize(), QIcon::Normal, button->isChecked() ? QIcon::On : QIcon::Off)
                      .toImage(),
                  button->rect().adjusted(2, 2, -2, -2));
    }
    return faults;
}

} // namespace lumivale::app::testing
