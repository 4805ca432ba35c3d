#include "LumivaleApp/Views/SchemePalette.h"

namespace lumivale::app {

QPalette paletteFollowing(std::optional<ColorScheme> scheme, const QPalette& qtPalette) {
    const bool qtIsLight = qtPalette.color(QPalette::Window).lightnessF() >= 0.5;
    if (scheme == ColorScheme::preferDark && qtIsLight) return gnomeDarkPalette();
    return qtPalette;
}

QPalette gnomeDarkPalette() {
    const QColor window(0x35, 0x35, 0x35), text(0xee, 0xee, 0xec), button(0x37, 0x37, 0x37);
    QPalette palette;
    const auto set = [&](QPalette::ColorRole role, const QColor& color) {
        for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            palette.setColor(group, role, color);
    };
    set(QPalette::Window, window);
    set(QPalette::WindowText, text);
    set(QPalette::Base, QColor(0x2d, 0x2d, 0x2d));
    set(QPalette::AlternateBase, QColor(0x32, 0x32, 0x32));
    set(QPalette::Text, text);
    set(QPalette::Button, button);
    set(QPalette::ButtonText, text);
    set(QPalette::BrightText, Qt::white);
    set(QPalette::Light, button.lighter(130));
    set(QPalette::Midlight, button.lighter(115));
    set(QPalette::Mid, button.darker(130));
    set(QPalette::Dark, button.darker(160));
    set(QPalette::Shadow, Qt::black);
    // GNOME's dark accent: the focus ring the style draws from it (a shade darker) stands out from the
    // window by 3:1, where GTK 3's deep blue left it at 1.6:1; dark text on it reads by 7:1.
    set(QPalette::Highlight, QColor(0x78, 0xae, 0xed));
    set(QPalette::HighlightedText, QColor(0x1e, 0x1e, 0x1e));
    set(QPalette::ToolTipBase, QColor(0x26, 0x26, 0x26));
    set(QPalette::ToolTipText, Qt::white);
    // 5.0:1 on a button, 5.8:1 in a field: Qt's own grey would vanish there.
    set(QPalette::PlaceholderText, QColor(0xa8, 0xa8, 0xa6));
    set(QPalette::Link, QColor(0x78, 0xae, 0xed));
    set(QPalette::LinkVisited, QColor(0xc6, 0xa0, 0xf6));
    // GTK's insensitive text: dimmed as the eye expects, and no longer a text that must read.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, QColor(0x91, 0x91, 0x90));
    palette.setColor(QPalette::Disabled, QPalette::Highlight, QColor(0x4a, 0x4a, 0x4a));
    return palette;
}

} // namespace lumivale::app
