// A system symbol in a colour derived from the palette the image has (the window or fill behind
// it), as high as the line of text beside it, drawn again whenever that palette changes: a window
// built before the desktop's palette arrived ends as one built after. The image is as large as the
// symbol and its contents margins.
#pragma once

#include "LumivaleApp/Views/StatusStyle.h"

#include <QColor>
#include <QLabel>
#include <QPalette>

#include <functional>
#include <string>

namespace lumivale::app {

class SymbolImage final : public QLabel {
    Q_OBJECT

public:
    // The symbol's colour from the palette the image has.
    using Tint = std::function<QColor(const QPalette&)>;

    using QLabel::QLabel;

    // In a named colour (symbolColor).
    void set(std::string symbol, NamedColor tint, int side);
    void set(std::string symbol, Tint tint, int side);

protected:
    void changeEvent(QEvent* event) override;

private:
    void draw();

    std::string symbol_;
    Tint tint_;
    int side_ = 0;
    // What the image shows: the popover sets its rows every second, and the symbol is drawn again
    // only when it changed.
    std::string drawnSymbol_;
    QColor drawnColor_;
    int drawnSide_ = 0;
};

} // namespace lumivale::app
