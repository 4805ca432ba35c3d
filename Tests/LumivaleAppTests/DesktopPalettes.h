// The colour schemes of the desktops the views are tried on, as their platform themes hand them to
// Qt: the roles a scheme defines set, the rest (the placeholder's colour among them) left at Qt's
// light defaults, as those themes leave them. "light" is the platform's own default palette.
#pragma once

#include <QApplication>
#include <QPalette>

#include <string_view>

namespace lumivale::app::testing {

struct ColourScheme {
    const char* name;
    QRgb window, windowText, base, alternateBase, button, highlight, highlightedText;
};

// Breeze and Breeze Dark as Plasma 5.27 sets them, Adwaita-dark as GTK 3 draws it.
inline constexpr ColourScheme breeze{"Breeze", 0xeff0f1, 0x232629, 0xffffff, 0xf7f7f7, 0xfcfcfc, 0x3daee9, 0xffffff};
inline constexpr ColourScheme breezeDark{"BreezeDark", 0x202326, 0xfcfcfc, 0x141618,
                                         0x1d1f22,     0x292c30, 0x3daee9, 0xfcfcfc};
inline constexpr ColourScheme adwaitaDark{"AdwaitaDark", 0x353535, 0xeeeeec, 0x2d2d2d,
                                          0x323232,      0x373737, 0x15539e, 0xffffff};

inline QPalette paletteOf(const ColourScheme& scheme, const QPalette& defaults) {
    QPalette palette = defaults;
    const QColor button(scheme.button), window(scheme.window), text(scheme.windowText);
    const bool dark = window.lightnessF() < 0.5;
    const auto set = [&](QPalette::ColorRole role, const QColor& color) {
        for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            palette.setColor(group, role, color);
    };
    set(QPalette::Window, window);
    set(QPalette::WindowText, text);
    set(QPalette::Base, QColor(scheme.base));
    set(QPalette::AlternateBase, QColor(scheme.alternateBase));
    set(QPalette::Text, text);
    set(QPalette::Button, button);
    set(QPalette::ButtonText, text);
    set(QPalette::BrightText, dark ? Qt::black : Qt::white);
    set(QPalette::Light, button.lighter(dark ? 130 : 150));
    set(QPalette::Midlight, button.lighter(dark ? 115 : 125));
    set(QPalette::Mid, dark ? button.darker(130) : button.darker(150));
    set(QPalette::Dark, button.darker(dark ? 160 : 200));
    set(QPalette::Shadow, Qt::black);
    set(QPalette::Highlight, QColor(scheme.highlight));
    set(QPalette::HighlightedText, QColor(scheme.highlightedText));
    set(QPalette::ToolTipBase, window);
    set(QPalette::ToolTipText, text);
    // The disabled texts halfway to the window, as the themes dim them.
    const QColor disabled((text.red() + window.red()) / 2, (text.green() + window.green()) / 2,
                          (text.blue() + window.blue()) / 2);
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, disabled);
    return palette;
}

// The application's palette for the lifetime of the object, then the one before it.
class ApplicationPalette {
public:
    explicit ApplicationPalette(const QPalette& palette) : before_(QApplication::palette()) {
        QApplication::setPalette(palette);
    }
    ~ApplicationPalette() { QApplication::setPalette(before_); }
    ApplicationPalette(const ApplicationPalette&) = delete;
    ApplicationPalette& operator=(const ApplicationPalette&) = delete;

private:
    QPalette before_;
};

} // namespace lumivale::app::testing
