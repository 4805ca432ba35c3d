#include "LumivaleApp/Views/NamedColors.h"

namespace lumivale::app {

QColor colorOf(NamedColor color, const QPalette& palette) {
    switch (color) {
    case NamedColor::primary:
        return palette.color(QPalette::WindowText);
    case NamedColor::secondary:
        return palette.color(QPalette::PlaceholderText);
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
    }
    return palette.color(QPalette::WindowText);
}

} // namespace lumivale::app
