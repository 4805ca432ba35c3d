#include "LumivaleApp/Views/SymbolImage.h"

#include "LumivaleApp/Views/NamedColors.h"
#include "LumivaleApp/Views/SymbolIcons.h"

#include <QEvent>

namespace lumivale::app {

void SymbolImage::set(std::string symbol, NamedColor tint, int side) {
    symbol_ = std::move(symbol);
    tint_ = tint;
    side_ = side;
    draw();
}

void SymbolImage::draw() {
    if (symbol_.empty()) return;
    const QColor color = symbolColor(tint_, palette());
    if (symbol_ == drawnSymbol_ && color == drawnColor_ && side_ == drawnSide_) return;
    drawnSymbol_ = symbol_;
    drawnColor_ = color;
    drawnSide_ = side_;
    setPixmap(SymbolIcons::icon(symbol_, color).pixmap(side_, side_));
    setFixedSize(side_, side_);
}

void SymbolImage::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) draw();
}

} // namespace lumivale::app
