#include "LumivaleApp/Views/SymbolImage.h"

#include "LumivaleApp/Views/Contrast.h"
#include "LumivaleApp/Views/NamedColors.h"
#include "LumivaleApp/Views/SymbolIcons.h"

#include <QEvent>

#include <algorithm>

namespace lumivale::app {

namespace {

// How much of a pixel the symbol covers where it covers most, 0 to 1.
double strongestCoverage(const QImage& image) {
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    int alpha = 0;
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x) alpha = std::max(alpha, qAlpha(argb.pixel(x, y)));
    return alpha / 255.0;
}

// The symbol in `color`; where its strokes are thinner than a pixel at this size, so that no pixel
// shows the colour whole, in the shade towards the text that its most covered pixel needs to stand
// out from the window.
QPixmap drawnStandingOut(const std::string& symbol, const QColor& color, int side, const QPalette& palette) {
    QPixmap pixmap = SymbolIcons::icon(symbol, color).pixmap(side, side);
    const double coverage = strongestCoverage(pixmap.toImage());
    const QColor window = palette.color(QPalette::Window), text = palette.color(QPalette::WindowText);
    const auto standsOut = [&](const QColor& shade) {
        return contrastRatio(composite(shade, coverage, window), window) >= aimedSymbolContrast;
    };
    if (coverage <= 0 || standsOut(color)) return pixmap;
    for (double ratio = aimedSymbolContrast + 0.1; ratio < 21; ratio += 0.1) {
        const QColor shade = shadeReaching(color, text, window, ratio);
        if (standsOut(shade) || shade == text) return SymbolIcons::icon(symbol, shade).pixmap(side, side);
    }
    return pixmap;
}

} // namespace

void SymbolImage::set(std::string symbol, NamedColor tint, int side) {
    set(
        std::move(symbol), [tint](const QPalette& palette) { return symbolColor(tint, palette); }, side);
}

void SymbolImage::set(std::string symbol, Tint tint, int side) {
    symbol_ = std::move(symbol);
    tint_ = std::move(tint);
    side_ = side;
    draw();
}

void SymbolImage::draw() {
    if (symbol_.empty() || !tint_) return;
    const QColor color = tint_(palette());
    if (symbol_ == drawnSymbol_ && color == drawnColor_ && side_ == drawnSide_) return;
    drawnSymbol_ = symbol_;
    drawnColor_ = color;
    drawnSide_ = side_;
    setPixmap(drawnStandingOut(symbol_, color, side_, palette()));
    const QMargins margins = contentsMargins();
    setFixedSize(side_ + margins.left() + margins.right(), side_ + margins.top() + margins.bottom());
}

void SymbolImage::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) draw();
}

} // namespace lumivale::app
