#include "LumivaleApp/Tray/TrayIconRenderer.h"

#include "LumivaleApp/Tray/PixelGlyphs.h"
#include "LumivaleApp/Views/SymbolIcons.h"

#include <QFont>
#include <QFontMetricsF>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cmath>
#include <string_view>

namespace lumivale::app {

namespace {

// An icon of drawn pixels that also names a theme icon: QIcon::name() is what a StatusNotifierItem
// host receives as the icon name, beside the pixels.
class NamedPixmapEngine final : public QIconEngine {
public:
    NamedPixmapEngine(QIcon pixels, QString name) : pixels_(std::move(pixels)), name_(std::move(name)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        pixels_.paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return pixels_.pixmap(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return pixels_.availableSizes(mode, state);
    }
    QIconEngine* clone() const override { return new NamedPixmapEngine(pixels_, name_); }
    QString key() const override { return QStringLiteral("lumivale-named-pixmap"); }
    QString iconName() override { return name_; }

private:
    QIcon pixels_;
    QString name_;
};

QImage symbolImage(std::string_view symbol, int pixels, const QColor& color) {
    QImage grid = PixelGlyphs::symbol(symbol, pixels, color);
    return grid.isNull() ? SymbolIcons::render(symbol, pixels, color) : grid;
}

// The glyph over a halo: its shape widened by a pixel on every side, in an image a pixel larger on
// every side.
QImage withHalo(const QImage& glyph, const QColor& halo) {
    const QImage source = glyph.convertToFormat(QImage::Format_ARGB32);
    QImage result(source.size() + QSize(2, 2), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < result.height(); ++y)
        for (int x = 0; x < result.width(); ++x) {
            int alpha = 0;
            for (int sy = y - 2; sy <= y; ++sy)
                for (int sx = x - 2; sx <= x; ++sx)
                    if (source.valid(sx, sy)) alpha = std::max(alpha, qAlpha(source.pixel(sx, sy)));
            result.setPixel(x, y, qPremultiply(qRgba(halo.red(), halo.green(), halo.blue(), alpha)));
        }
    QPainter painter(&result);
    painter.drawImage(1, 1, glyph);
    return result;
}

QFont timeFont(const QString& text, int pixels) {
    QFont font;
    font.setBold(true);
    font.setStretch(QFont::SemiCondensed);
    font.setPixelSize(std::max(6, pixels / 2));
    while (font.pixelSize() > 6 && QFontMetricsF(font).horizontalAdvance(text) > pixels)
        font.setPixelSize(font.pixelSize() - 1);
    return font;
}

// The smallest digits of the font that still read: smaller ones blur into each other.
constexpr double smallestDrawnDigits = 7;

int timeHeight(const QFont& font) {
    const QFontMetricsF metrics(font);
    return int(std::ceil(metrics.ascent() + metrics.descent() * 0.5));
}

} // namespace

TrayIconLayout trayIconLayout(const MenuBarLabel& presentation, int pixels) {
    const QRect whole(0, 0, pixels, pixels);
    if (!presentation.iconTime) return {whole, QRect()};
    const QFont font = timeFont(QString::fromStdString(*presentation.iconTime), pixels);
    if (QFontMetricsF(font).capHeight() >= smallestDrawnDigits) {
        // The time takes the lower part at the largest size that fits the width; the symbol the rest.
        const int symbolSide = std::max(1, pixels - timeHeight(font));
        return {QRect((pixels - symbolSide) / 2, 0, symbolSide, symbolSide),
                QRect(0, symbolSide, pixels, pixels - symbolSide)};
    }
    // Smaller, the font's digits blur into each other: grid digits where they fit with a pixel of
    // their badge on either side, else no time (the tooltip has it).
    const auto width = PixelGlyphs::textWidth(*presentation.iconTime);
    if (!width || *width + 2 > pixels) return {whole, QRect()};
    const int band = PixelGlyphs::textHeight + 2, symbolSide = pixels - band;
    return {QRect((pixels - symbolSide) / 2, 0, symbolSide, symbolSide), QRect(0, symbolSide, pixels, band), true};
}

QImage renderTrayIcon(const MenuBarLabel& presentation, int pixels, const TrayIconStyle& style) {
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const auto layout = trayIconLayout(presentation, pixels);
    const auto halo = style.halo();
    // A symbol alone leaves room for its halo; above the time the halo's top row may be cut, its
    // bottom row merges into the time's badge.
    const QRect box = halo && layout.time.isEmpty() ? layout.symbol.adjusted(1, 1, -1, -1) : layout.symbol;
    QImage symbol = symbolImage(presentation.symbol, box.width(), style.color(presentation.tint));
    QPoint symbolAt = box.topLeft();
    if (halo) {
        symbol = withHalo(symbol, *halo);
        symbolAt -= QPoint(1, 1);
    }
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (halo && !layout.time.isEmpty()) {
        // The time on a badge of its own: the panel behind it may be of any colour. Behind grid
        // digits the badge is whole pixels too, its corners left out.
        if (layout.pixelTime) {
            painter.fillRect(layout.time.adjusted(1, 0, -1, 0), *halo);
            painter.fillRect(layout.time.adjusted(0, 1, 0, -1), *halo);
        } else {
            painter.setPen(Qt::NoPen);
            painter.setBrush(*halo);
            painter.drawRoundedRect(QRectF(layout.time), 2, 2);
        }
    }
    painter.drawImage(symbolAt, symbol);
    if (layout.time.isEmpty()) return image;
    if (layout.pixelTime) {
        const int width = PixelGlyphs::textWidth(*presentation.iconTime).value_or(0);
        PixelGlyphs::drawText(painter, QPoint((pixels - width + 1) / 2, layout.time.top() + 1), *presentation.iconTime,
                              style.foreground);
        return image;
    }
    const QString text = QString::fromStdString(*presentation.iconTime);
    const QFont font = timeFont(text, pixels);
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    painter.setPen(style.foreground);
    painter.drawText(
        QRectF(0, layout.time.top() - metrics.descent() * 0.25, pixels, layout.time.height() + metrics.descent()),
        Qt::AlignHCenter | Qt::AlignTop, text);
    return image;
}

QIcon trayIcon(const MenuBarLabel& presentation, const TrayIconStyle& style, const QString& symbolicName) {
    QIcon icon;
    const QImage grid = renderTrayIcon(presentation, 16, style);
    icon.addPixmap(QPixmap::fromImage(grid));
    for (const int pixels : {22, 24, 32, 48})
        icon.addPixmap(QPixmap::fromImage(renderTrayIcon(presentation, pixels, style)));
    // Some StatusNotifierItem hosts take the largest pixmap and scale it down to their size,
    // 16 pixels unless set (xfce4-panel's and waybar's trays): the largest is the 16-pixel form in
    // blocks of 4 by 4, which comes back whole at 16 pixels and doubled at 32, where the drawing for
    // 64 pixels came out soft (the time's strokes spread over pixels that no longer read). Hosts
    // that pick the size nearest theirs take the drawing made for it below 64.
    icon.addPixmap(QPixmap::fromImage(grid.scaled(64, 64)));
    // The host's own rendering of a named icon would drop the time.
    if (symbolicName.isEmpty() || presentation.iconTime) return icon;
    return QIcon(new NamedPixmapEngine(icon, symbolicName));
}

QString symbolicIconName(const QString& prefix, const std::string& symbol) {
    return prefix + QLatin1Char('-') + QString::fromStdString(symbol) + QStringLiteral("-symbolic");
}

} // namespace lumivale::app
