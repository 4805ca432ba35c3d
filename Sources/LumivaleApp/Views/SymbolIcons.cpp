#include "LumivaleApp/Views/SymbolIcons.h"

#include "LumivaleApp/Views/Contrast.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOption>
#include <QSvgRenderer>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>

// The library's resources are registered on first use: a static library's registration object is
// not linked in unless something refers to it.
static void registerApplicationResources() { Q_INIT_RESOURCE(LumivaleApp); }

namespace lumivale::app::SymbolIcons {

const std::vector<Entry>& table() {
    // Symbolic names only: a theme's icon of the plain name is often its full-colour picture
    // (Breeze's preferences-system and utilities-terminal are its applications' icons), which sits
    // badly beside the one-colour symbols of our own drawing.
    static const std::vector<Entry> entries{
        {"laptopcomputer", "computer-laptop-symbolic"},
        {"laptopcomputer.trianglebadge.exclamationmark", std::nullopt},
        {"moon.zzz.fill", "weather-clear-night-symbolic"},
        {"cup.and.saucer", std::nullopt},
        {"cup.and.heat.waves.fill", std::nullopt},
        {"hourglass", "appointment-soon-symbolic"},
        {"exclamationmark.triangle", "dialog-warning-symbolic"},
        {"exclamationmark.shield.fill", "security-low-symbolic"},
        {"shield.lefthalf.filled", "security-medium-symbolic"},
        {"battery.0percent", "battery-empty-symbolic"},
        {"battery.25percent", "battery-low-symbolic"},
        {"battery.50percent", "battery-good-symbolic"},
        {"battery.75percent", "battery-good-symbolic"},
        {"battery.100percent", "battery-full-symbolic"},
        {"battery.100percent.bolt", "battery-full-charging-symbolic"},
        {"checkmark", "object-select-symbolic"},
        {"doc.on.doc", "edit-copy-symbolic"},
        {"gearshape", "preferences-system-symbolic"},
        {"terminal", "utilities-terminal-symbolic"},
        {"lock.shield", std::nullopt},
        {"info.circle", "help-about-symbolic"},
        {"link", std::nullopt},
        {"circle.fill", std::nullopt},
        {"circle", std::nullopt},
        {"circle.dashed", std::nullopt},
        {"checkmark.circle.fill", std::nullopt},
        {"exclamationmark.triangle.fill", std::nullopt},
        {"clock", std::nullopt},
    };
    return entries;
}

QString resourcePath(std::string_view symbol) {
    [[maybe_unused]] static const bool registered = (registerApplicationResources(), true);
    return QStringLiteral(":/icons/") + QString::fromUtf8(symbol.data(), qsizetype(symbol.size())) +
           QStringLiteral(".svg");
}

QImage render(std::string_view symbol, int pixels, const QColor& color) {
    QSvgRenderer renderer(resourcePath(symbol));
    if (!renderer.isValid() || pixels <= 0) return {};
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    painter.end();
    // The drawings are black shapes with white cut-outs: the shapes take the colour, the cut-outs
    // become holes.
    QImage mask = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < mask.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(mask.scanLine(y));
        for (int x = 0; x < mask.width(); ++x) {
            const int alpha = qAlpha(row[x]) * (255 - qGray(row[x])) / 255;
            row[x] = qRgba(color.red(), color.green(), color.blue(), alpha * color.alpha() / 255);
        }
    }
    return mask.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

namespace {

// Our drawing of a symbol, rendered at a size only when that size is first asked for: a view shows
// a symbol at one size, and drawing the others (each a parse of the SVG and a rasterisation) made
// the popover's first opening several times slower.
class DrawnSymbolEngine final : public QIconEngine {
public:
    DrawnSymbolEngine(std::string symbol, QColor color) : symbol_(std::move(symbol)), color_(std::move(color)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        const QPixmap drawn = pixmap(rect.size(), mode, state);
        const QSize side = drawn.size();
        painter->drawPixmap(
            QRect(rect.topLeft() + QPoint((rect.width() - side.width()) / 2, (rect.height() - side.height()) / 2),
                  side),
            drawn);
    }
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        const int side = std::min(size.width(), size.height());
        return {side, side};
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override {
        const int side = std::min(size.width(), size.height());
        if (side <= 0) return {};
        QPixmap& drawn = drawn_[side];
        if (drawn.isNull()) drawn = QPixmap::fromImage(render(symbol_, side, color_));
        if (mode == QIcon::Normal || drawn.isNull()) return drawn;
        // Disabled, active and selected looks come from the style, as for an icon of pixmaps.
        QStyleOption option;
        option.palette = QApplication::palette();
        return QApplication::style()->generatedIconPixmap(mode, drawn, &option);
    }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        QList<QSize> sizes;
        for (const int pixels : {16, 22, 24, 32, 48, 64}) sizes.append({pixels, pixels});
        return sizes;
    }
    QIconEngine* clone() const override { return new DrawnSymbolEngine(*this); }
    QString key() const override { return QStringLiteral("lumivale-drawn-symbol"); }

private:
    std::string symbol_;
    QColor color_;
    std::map<int, QPixmap> drawn_; // by side in pixels
};

} // namespace

bool standsOut(const QIcon& themed, const QColor& background) {
    const QImage image = themed.pixmap(QSize(16, 16)).toImage().convertToFormat(QImage::Format_ARGB32);
    double covered = 0, standingOut = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const double coverage = qAlpha(row[x]) / 255.0;
            covered += coverage;
            if (contrastRatio(QColor(qRed(row[x]), qGreen(row[x]), qBlue(row[x])), background) >= visibleSymbolContrast)
                standingOut += coverage;
        }
    }
    return covered > 0 && standingOut * 2 >= covered;
}

namespace {

// Whether what an image draws is of one colour, as a symbolic icon is.
bool isOneColour(const QImage& image) {
    // Antialiased edges keep their glyph's colour in less coverage; what is at least half covered
    // is the glyph's body.
    const QImage pixels = image.convertToFormat(QImage::Format_ARGB32);
    std::optional<QRgb> first;
    for (int y = 0; y < pixels.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            if (qAlpha(row[x]) < 128) continue;
            if (!first) first = row[x];
            const auto apart = [&](int (*channel)(QRgb)) { return std::abs(channel(row[x]) - channel(*first)) > 24; };
            if (apart(qRed) || apart(qGreen) || apart(qBlue)) return false;
        }
    }
    return true;
}

// A theme's icon fits beside our drawings where it is a glyph of one colour at the sizes views show
// symbols at (a theme draws some names anew at each size) and stands out from the window.
bool themedFits(const QIcon& themed) {
    for (const int side : {16, 22, 32})
        if (!isOneColour(themed.pixmap(QSize(side, side)).toImage())) return false;
    return standsOut(themed, QApplication::palette().color(QPalette::Window));
}

} // namespace

QIcon icon(std::string_view symbol, const QColor& color) {
    const auto& entries = table();
    const auto entry = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.symbol == symbol; });
    if (entry != entries.end() && entry->themeName) {
        const QString name = QString::fromUtf8(entry->themeName->data(), qsizetype(entry->themeName->size()));
        // A theme draws its icons for one kind of window: a light theme's dark glyphs vanish on a
        // dark scheme's windows (Breeze's icons under Breeze Dark colours, where nothing recolours
        // them), so there our drawing in the colour asked for stands in. So it does for an icon of
        // more than one colour: a symbolic name the theme draws with a coloured mark (Breeze's
        // dialog-warning-symbolic), or the full-colour icon the toolkit falls back to from a
        // symbolic name the theme lacks.
        if (QIcon::hasThemeIcon(name)) {
            QIcon themed = QIcon::fromTheme(name);
            if (themedFits(themed)) return themed;
        }
    }
    if (!QFile::exists(resourcePath(symbol))) return {};
    return QIcon(new DrawnSymbolEngine(std::string(symbol), color));
}

void preloadTheme() { QIcon::hasThemeIcon(QStringLiteral("battery-good-symbolic")); }

} // namespace lumivale::app::SymbolIcons
