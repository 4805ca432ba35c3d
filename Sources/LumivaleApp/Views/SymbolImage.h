// A system symbol in a named colour, as high as the line of text beside it, derived from the palette
// the image has (the window or fill behind it) and drawn again whenever that palette changes.
#pragma once

#include "LumivaleApp/Views/StatusStyle.h"

#include <QColor>
#include <QLabel>

#include <string>

namespace lumivale::app {

class SymbolImage final : public QLabel {
    Q_OBJECT

public:
    using QLabel::QLabel;

    void set(std::string symbol, NamedColor tint, int side);

protected:
    void changeEvent(QEvent* event) override;

private:
    void draw();

    std::string symbol_;
    NamedColor tint_ = NamedColor::primary;
    int side_ = 0;
    // What the image shows: the popover sets its rows every second, and the symbol is drawn again
    // only when it changed.
    std::string drawnSymbol_;
    QColor drawnColor_;
    int drawnSide_ = 0;
};

} // namespace lumivale::app
