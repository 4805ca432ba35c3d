/*
 * Reduces the desktop's reports to a panel shade and a glyph colour. `of` weighs the reports once;
 * `color` and `halo` then read only that stored pair. Comparing two styles is therefore enough to
 * tell whether an icon would change colour.
 */
#include "LumivaleApp/Tray/TrayIconStyle.h"

namespace lumivale::app {

namespace {

bool isDark(const QColor& color) { return color.lightnessF() < 0.5; }

const QColor lightGlyph(0xf0, 0xf0, 0xf0), darkGlyph(0x20, 0x20, 0x20);
// Dark enough that every bright tint stands out from it by 3:1 and it from a light panel by 10:1.
const QColor haloColor(0x1a, 0x1a, 0x1a);

} // namespace

// A tie in contrast counts as a light panel.
PanelShade shadeOfPanel(const QColor& panel) {
    return contrastRatio(lightGlyph, panel) > contrastRatio(darkGlyph, panel) ? PanelShade::dark : PanelShade::light;
}

TrayIconStyle TrayIconStyle::of(const DesktopAppearance& appearance) {
    // A reported foreground is the glyphs' own colour, so the test is reversed: dark glyphs mean a
    // light panel.
    if (appearance.trayForeground)
        return {isDark(*appearance.trayForeground) ? PanelShade::light : PanelShade::dark, *appearance.trayForeground};
    // Later lines overrule earlier ones: a light theme window with `preferDark` gives dark, and a
    // panel then seen as 0xeeeeee turns it back to light.
    PanelShade shade = isDark(appearance.themeWindow) ? PanelShade::dark : PanelShade::light;
    if (appearance.colorScheme == ColorScheme::preferDark) shade = PanelShade::dark;
    if (appearance.colorScheme == ColorScheme::preferLight) shade = PanelShade::light;
    if (appearance.panelBehindIcon) shade = shadeOfPanel(*appearance.panelBehindIcon);
    else if (appearance.panelUnseen) shade = PanelShade::unknown;
    // An unknown panel takes the light glyph, which the dark halo sets off.
    return {shade, shade == PanelShade::light ? darkGlyph : lightGlyph};
}

std::optional<QColor> TrayIconStyle::halo() const {
    if (shade != PanelShade::unknown) return std::nullopt;
    return haloColor;
}

QColor TrayIconStyle::color(NamedColor named) const {
    // On an unknown panel the bright tints, over their halo.
    const bool dark = shade != PanelShade::light;
    switch (named) {
    case NamedColor::primary:
    case NamedColor::secondary:
        return foreground;
    case NamedColor::blue:
        return dark ? QColor(0x40, 0x9c, 0xff) : QColor(0x00, 0x58, 0xd0);
    case NamedColor::green:
        return dark ? QColor(0x4c, 0xd9, 0x64) : QColor(0x1e, 0x7b, 0x34);
    case NamedColor::orange:
        return dark ? QColor(0xff, 0x9f, 0x0a) : QColor(0xb4, 0x53, 0x00);
    case NamedColor::yellow:
        return dark ? QColor(0xe6, 0xb4, 0x00) : QColor(0x8a, 0x6a, 0x00);
    case NamedColor::red:
        return dark ? QColor(0xff, 0x69, 0x61) : QColor(0xc4, 0x22, 0x1a);
    }
    return foreground;
}

} // namespace lumivale::app
