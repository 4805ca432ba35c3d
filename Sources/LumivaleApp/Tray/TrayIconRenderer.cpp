#include "LumivaleApp/Tray/TrayIconRenderer.h"

#include "LumivaleApp/Views/SymbolIcons.h"

#include <QFont>
#include <QFontMetricsF>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cmath>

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

} // namespace

QImage renderTrayIcon(const MenuBarLabel& presentation, int pixels, const TrayIconStyle& style) {
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const QColor symbolColor = style.foreground;
    const QColor tint = style.color(presentation.tint);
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

QIcon trayIcon(const MenuBarLabel& presentation, const TrayIconStyle& style, const QString& symbolicName) {
    QIcon icon;
    for (const int pixels : {16, 22, 24, 32, 48, 64})
        icon.addPixmap(QPixmap::fromImage(renderTrayIcon(presentation, pixels, style)));
    // The host's own rendering of a named icon would drop the time.
    if (symbolicName.isEmpty() || presentation.iconTime) return icon;
    return QIcon(new NamedPixmapEngine(icon, symbolicName));
}

QString symbolicIconName(const QString& prefix, const std::string& symbol) {
    return prefix + QLatin1Char('-') + QString::fromStdString(symbol) + QStringLiteral("-symbolic");
}

} // namespace lumivale::app
