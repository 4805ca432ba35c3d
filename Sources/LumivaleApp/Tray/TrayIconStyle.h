// Which variant of the tray icon suits the panel it sits on, from what the desktop says about the
// panel itself first: the XEmbed tray's own foreground colour (its _NET_SYSTEM_TRAY_COLORS), then the
// panel's colour read from the screen around an XEmbed icon. Only where neither exists does the
// freedesktop appearance colour scheme of the settings portal decide, and without it the theme's
// window colour: both tell the applications' preferred look, not the panel's (dark panels beside
// light applications, and the reverse, are common). A dark panel gets light glyphs and the bright
// tints, a light panel dark glyphs and deep tints, so that every glyph stands out from its panel by
// at least 3:1. A StatusNotifierItem host never tells its panel's colour: there the glyphs in the
// bright tints get a dark halo and the time a dark badge of its own, which read on any panel.
#pragma once

#include "LumivaleApp/Views/Contrast.h"
#include "LumivaleApp/Views/DesktopAppearance.h"
#include "LumivaleApp/Views/StatusStyle.h"

#include <QColor>

#include <optional>

namespace lumivale::app {

// `unknown`: a panel the application cannot see, light or dark.
enum class PanelShade { light, dark, unknown };

struct TrayIconStyle {
    PanelShade shade = PanelShade::light;
    QColor foreground; // the glyphs in the secondary colour, and the time

    // A named colour's variant for this panel.
    QColor color(NamedColor named) const;
    // The halo around the glyphs and the badge behind the time, on a panel of unknown colour only.
    std::optional<QColor> halo() const;

    static TrayIconStyle of(const DesktopAppearance& appearance);

    friend bool operator==(const TrayIconStyle&, const TrayIconStyle&) = default;
};

// The shade whose glyphs stand out more from a panel of this colour.
PanelShade shadeOfPanel(const QColor& panel);

// The panel colours the variants are measured against.
inline const QColor lightPanelReference{0xee, 0xee, 0xee};
inline const QColor darkPanelReference{0x2b, 0x2b, 0x2b};

} // namespace lumivale::app
