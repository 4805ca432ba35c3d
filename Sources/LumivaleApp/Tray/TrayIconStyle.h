// Which variant of the tray icon suits the panel it sits on, from what the desktop says, most
// specific first: the XEmbed tray's own foreground colour (its _NET_SYSTEM_TRAY_COLORS), then an
// explicit preference of the freedesktop appearance colour scheme of the settings portal, then the
// panel's colour read from the screen around an XEmbed icon, then the theme's window colour (a
// panel's colour often differs from the theme's). A dark panel gets light glyphs and the bright
// tints, a light panel dark glyphs and deep tints, so that every glyph stands out from its panel by
// at least 3:1.
#pragma once

#include "LumivaleApp/Views/StatusStyle.h"

#include <QColor>

#include <optional>

namespace lumivale::app {

enum class PanelShade { light, dark };

// The values of org.freedesktop.appearance color-scheme.
enum class ColorScheme { noPreference, preferDark, preferLight };

// What the desktop says about its colours; each part is absent where the desktop does not tell.
struct DesktopAppearance {
    std::optional<QColor> trayForeground;
    std::optional<ColorScheme> colorScheme;
    QColor themeWindow = Qt::white;
    std::optional<QColor> panelBehindIcon; // read from the screen around an XEmbed tray icon

    friend bool operator==(const DesktopAppearance&, const DesktopAppearance&) = default;
};

struct TrayIconStyle {
    PanelShade shade = PanelShade::light;
    QColor foreground; // the glyphs in the secondary colour, and the time

    // A named colour's variant for this panel.
    QColor color(NamedColor named) const;

    static TrayIconStyle of(const DesktopAppearance& appearance);

    friend bool operator==(const TrayIconStyle&, const TrayIconStyle&) = default;
};

// The shade whose glyphs stand out more from a panel of this colour.
PanelShade shadeOfPanel(const QColor& panel);

// The contrast ratio of two opaque colours (WCAG's relative luminance), 1 to 21.
double contrastRatio(const QColor& a, const QColor& b);

// The panel colours the variants are measured against.
inline const QColor lightPanelReference{0xee, 0xee, 0xee};
inline const QColor darkPanelReference{0x2b, 0x2b, 0x2b};

} // namespace lumivale::app
