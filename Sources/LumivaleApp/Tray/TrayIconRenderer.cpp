#include "LumivaleApp/Tray/TrayIconRenderer.h"

#include "LumivaleApp/Views/NamedColors.h"
#include "LumivaleApp/Views/SymbolIcons.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPalette>
#include <QPixmap>

#include <algorithm>
#include <cmath>

namespace lumivale::app {

QImage renderTrayIcon(const TrayPresentation& presentation, int pixels, const QColor& symbolColor) {
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPalette palette;
    palette.setColor(QPalette::PlaceholderText, symbolColor);
    const QColor tint = colorOf(presentation.tint, palette);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (!presentation.iconTime) {
        painter.drawImage(0, 0, SymbolIcons::render(presentation.symbol, pixels, tint));
        return image;
    }
    // The time takes the lower part at the largest size that fits the width; the symbol the rest.
    const QString text = QString::fromStdString(*presentation.iconTime);
    QFont font;
    font.setBold(true);
    font.setStretch(QFont::SemiCondensed);
    font.setPixelSize(std::max(6, pixels / 2));
    while (font.pixelSize() > 6 && QFontMetricsF(font).horizontalAdvance(text) > pixels)
        font.setPixelSize(font.pixelSize() - 1);
    const QFontMetricsF metrics(font);
    const int textHeight = int(std::ceil(metrics.ascent() + metrics.descent() * 0.5));
    const int symbolSide = std::max(1, pixels - textHeight);
    painter.drawImage((pixels - symbolSide) / 2, 0, SymbolIcons::render(presentation.symbol, symbolSide, tint));
    painter.setFont(font);
    painter.setPen(symbolColor);
    painter.drawText(QRectF(0, symbolSide - metrics.descent() * 0.25, pixels, textHeight + metrics.descent()),
                     Qt::AlignHCenter | Qt::AlignTop, text);
    return image;
}

QIcon trayIcon(const TrayPresentation& presentation, const QColor& symbolColor) {
    QIcon icon;
    for (const int pixels : {16, 22, 24, 32, 48, 64})
        icon.addPixmap(QPixmap::fromImage(renderTrayIcon(presentation, pixels, symbolColor)));
    return icon;
}

} // namespace lumivale::app
