#include "LumivaleApp/Views/NamedColors.h"

#include "LumivaleApp/Views/Contrast.h"

namespace lumivale::app {

namespace {

// The bright tints, made for symbols: on a dark window they stand out and read as they are.
QColor brightTint(NamedColor color) {
    switch (color) {
    case NamedColor::blue:
        return QColor(0x0a, 0x84, 0xff);
    case NamedColor::green:
        return QColor(0x28, 0xa7, 0x45);
    case NamedColor::orange:
        return QColor(0xff, 0x9f, 0x0a);
    case NamedColor::yellow:
        return QColor(0xe6, 0xb4, 0x00);
    case NamedColor::red:
        return QColor(0xff, 0x45, 0x3a);
    case NamedColor::primary:
    case NamedColor::secondary:
        break;
    }
    return {};
}

} // namespace

QColor textColor(NamedColor color, const QColor& text, const QColor& background) {
    switch (color) {
    case NamedColor::primary:
        return text;
    case NamedColor::secondary:
        // Not the palette's PlaceholderText: themes leave it at Qt's default, dark on a dark window.
        return shadeReaching(background, text, background, aimedTextContrast);
    case NamedColor::blue:
    case NamedColor::green:
    case NamedColor::orange:
    case NamedColor::yellow:
    case NamedColor::red:
        break;
    }
    return shadeReaching(brightTint(color), text, background, aimedTextContrast);
}

QColor textColor(NamedColor color, const QPalette& palette) {
    return textColor(color, palette.color(QPalette::WindowText), palette.color(QPalette::Window));
}

QColor symbolColor(NamedColor color, const QColor& text, const QColor& background) {
    if (color == NamedColor::primary || color == NamedColor::secondary) return textColor(color, text, background);
    return shadeReaching(brightTint(color), text, background, aimedSymbolContrast);
}

QColor symbolColor(NamedColor color, const QPalette& palette) {
    return symbolColor(color, palette.color(QPalette::WindowText), palette.color(QPalette::Window));
}

} // namespace lumivale::app
