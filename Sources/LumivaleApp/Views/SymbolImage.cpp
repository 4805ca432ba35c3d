#include "LumivaleApp/Views/SymbolImage.h"

#include "LumivaleApp/Views/NamedColors.h"
#include "LumivaleApp/Views/SymbolIcons.h"

#include <QEvent>

namespace lumivale::app {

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
    setPixmap(SymbolIcons::icon(symbol_, color).pixmap(side_, side_));
    const QMargins margins = contentsMargins();
    setFixedSize(side_ + margins.left() + margins.right(), side_ + margins.top() + margins.bottom());
}

void SymbolImage::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) draw();
}

} // namespace lumivale::app
