#include "LumivaleApp/Shell/ApplicationAppearance.h"
#include "LumivaleApp/Shell/DesktopAppearanceWatch.h"
#include "LumivaleApp/Tray/MenuBarLabel.h"
#include "LumivaleApp/Tray/PanelSample.h"
#include "LumivaleApp/Tray/PopoverPanel.h"
#include "LumivaleApp/Tray/TrayIconRenderer.h"
#include "LumivaleApp/Tray/TrayMenu.h"
#include "LumivaleApp/Tray/TrayShell.h"
#include "LumivaleController/L10n/EmbeddedCatalogs.h"
#include "LumivaleController/L10n/Localizer.h"

#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QSignalSpy>
#include <QSvgRenderer>

#include <gtest/gtest.h>

#include <algorithm>

namespace lumivale::app {
namespace {

TEST(MenuBarLabel, TimeOnlyWhileHoldingWithADeadlineAndInTheIconOnlyWhenWanted) {
    const auto holding = StatusStyle::of(StatusKind::holding);
    const auto shown = MenuBarLabel::make(holding, StatusKind::holding, "Keeping awake", 3601, true);
    EXPECT_EQ(shown.symbol, "cup.and.heat.waves.fill");
    EXPECT_EQ(shown.iconTime, "1:01");
    EXPECT_EQ(shown.tooltip(), "Lumivale — Keeping awake · 1:01");

    const auto hidden = MenuBarLabel::make(holding, StatusKind::holding, "Keeping awake", 3601, false);
    EXPECT_FALSE(hidden.iconTime);
    EXPECT_EQ(hidden.tooltip(), shown.tooltip()); // the tooltip always tells the time

    const auto noDeadline = MenuBarLabel::make(holding, StatusKind::holding, "Keeping awake", std::nullopt, true);
    EXPECT_FALSE(noDeadline.iconTime);
    EXPECT_EQ(noDeadline.tooltip(), "Lumivale — Keeping awake");

    for (const auto kind : {StatusKind::armed, StatusKind::idle}) {
        const auto other = MenuBarLabel::make(StatusStyle::of(kind), kind, "T", 120, true);
        EXPECT_FALSE(other.iconTime);
        EXPECT_EQ(other.tooltip(), "Lumivale — T");
    }
}

bool drawsSomething(const QImage& image, QRect area) {
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qAlpha(image.pixel(x, y)) > 100) return true;
    return false;
}

TEST(TrayIconRenderer, DrawsTheSymbolAndTheTimeBelowItWithinTheSquare) {
    const auto holding = StatusStyle::of(StatusKind::holding);
    const auto light = TrayIconStyle::of({});
    for (const int pixels : {16, 22, 32, 64}) {
        const auto plain =
            renderTrayIcon(MenuBarLabel::make(holding, StatusKind::holding, "", 90, false), pixels, light);
        const auto timed =
            renderTrayIcon(MenuBarLabel::make(holding, StatusKind::holding, "", 90, true), pixels, light);
        EXPECT_EQ(plain.size(), QSize(pixels, pixels));
        EXPECT_EQ(timed.size(), QSize(pixels, pixels));
        EXPECT_TRUE(drawsSomething(plain, plain.rect()));
        EXPECT_TRUE(drawsSomething(timed, QRect(0, pixels * 2 / 3, pixels, pixels / 3))) << pixels; // the time
        EXPECT_NE(plain, timed);
    }
}

TEST(TrayIconStyle, TheMostSpecificWordOfTheDesktopChoosesTheVariant) {
    const QColor lightTheme(0xef, 0xef, 0xef), darkTheme(0x30, 0x30, 0x30);
    const struct {
        const char* name;
        DesktopAppearance appearance;
        PanelShade shade;
    } cases[] = {
        {"light theme, nothing else", {std::nullopt, std::nullopt, lightTheme}, PanelShade::light},
        {"dark theme", {std::nullopt, std::nullopt, darkTheme}, PanelShade::dark},
        {"no preference: the theme", {std::nullopt, ColorScheme::noPreference, darkTheme}, PanelShade::dark},
        {"portal prefers dark over a light theme",
         {std::nullopt, ColorScheme::preferDark, lightTheme},
         PanelShade::dark},
        {"portal prefers light over a dark theme",
         {std::nullopt, ColorScheme::preferLight, darkTheme},
         PanelShade::light},
        {"the tray's light glyphs over everything",
         {QColor(0xdd, 0xdd, 0xdd), ColorScheme::preferLight, lightTheme},
         PanelShade::dark},
        {"the tray's dark glyphs", {QColor(0x10, 0x10, 0x30), ColorScheme::preferDark, darkTheme}, PanelShade::light},
        {"a dark panel under a light theme",
         {std::nullopt, std::nullopt, lightTheme, darkPanelReference},
         PanelShade::dark},
        {"a light panel under a dark theme",
         {std::nullopt, ColorScheme::noPreference, darkTheme, lightPanelReference},
         PanelShade::light},
        {"the panel over the portal's opposite preference (light)",
         {std::nullopt, ColorScheme::preferLight, lightTheme, darkPanelReference},
         PanelShade::dark},
        {"the panel over the portal's opposite preference (dark)",
         {std::nullopt, ColorScheme::preferDark, darkTheme, lightPanelReference},
         PanelShade::light},
        {"the tray's colours over the panel",
         {QColor(0x10, 0x10, 0x10), std::nullopt, darkTheme, darkPanelReference},
         PanelShade::light},
        {"a StatusNotifierItem host's panel, whatever the portal prefers",
         {std::nullopt, ColorScheme::preferLight, lightTheme, std::nullopt, true},
         PanelShade::unknown},
    };
    for (const auto& c : cases) EXPECT_EQ(TrayIconStyle::of(c.appearance).shade, c.shade) << c.name;
    EXPECT_EQ(TrayIconStyle::of({QColor(0xdd, 0xdd, 0xdd), std::nullopt, lightTheme}).foreground,
              QColor(0xdd, 0xdd, 0xdd)); // the tray's own colour for the glyphs
    EXPECT_EQ(colorSchemeOf(1), ColorScheme::preferDark);
    EXPECT_EQ(colorSchemeOf(2), ColorScheme::preferLight);
    EXPECT_EQ(colorSchemeOf(0), ColorScheme::noPreference);
    EXPECT_EQ(colorSchemeOf(7), ColorScheme::noPreference);
}

// The screen around an icon at `icon`: a panel of one colour and a glyph that fills the icon's inside
// and, where `edges`, its left and right columns too (a time drawn across the whole width).
QImage screenAround(QSize area, const QRect& icon, const QColor& panel, const QColor& glyph, bool edges) {
    QImage image(area, QImage::Format_RGB32);
    image.fill(panel);
    QPainter painter(&image);
    painter.fillRect(edges ? icon.adjusted(0, 1, 0, -1) : icon.adjusted(1, 1, -1, -1), glyph);
    return image;
}

TEST(PanelSample, ThePanelAroundTheIconDecidesNotTheGlyph) {
    const QRect screen(0, 0, 1024, 768);
    const QRect docked(1001, 1, 22, 24); // in a 24×26 panel at the screen's top right
    EXPECT_EQ(panelSampleArea(docked, screen), QRect(1000, 0, 24, 26));
    EXPECT_EQ(panelSampleArea(QRect(1002, 0, 22, 22), screen), QRect(1001, 0, 23, 23)); // in the corner
    EXPECT_EQ(panelSampleArea(QRect(2000, 0, 22, 22), screen), QRect());

    const struct {
        const char* name;
        QSize area;
        QRect icon;
        QColor panel, glyph;
        bool edges;
        PanelShade shade;
    } cases[] = {
        {"light glyph on a dark panel",
         {24, 26},
         {1, 1, 22, 24},
         darkPanelReference,
         Qt::white,
         false,
         PanelShade::dark},
        {"dark glyph on a dark panel", {24, 26}, {1, 1, 22, 24}, darkPanelReference, Qt::black, true, PanelShade::dark},
        {"dark glyph on a light panel",
         {24, 26},
         {1, 1, 22, 24},
         lightPanelReference,
         Qt::black,
         true,
         PanelShade::light},
        {"light glyph on a white panel",
         {24, 26},
         {1, 1, 22, 24},
         Qt::white,
         QColor(0xf0, 0xf0, 0xf0),
         true,
         PanelShade::light},
        {"in the screen's corner: only the icon's frame and two sides of the ring",
         {23, 23},
         {1, 0, 22, 22},
         darkPanelReference,
         Qt::white,
         true,
         PanelShade::dark},
        {"a blue panel", {24, 26}, {1, 1, 22, 24}, QColor(0x1c, 0x3f, 0x94), Qt::black, true, PanelShade::dark},
        {"a pale yellow panel", {24, 26}, {1, 1, 22, 24}, QColor(0xf6, 0xe0, 0x8a), Qt::white, true, PanelShade::light},
    };
    for (const auto& c : cases) {
        const auto panel = panelColourOf(screenAround(c.area, c.icon, c.panel, c.glyph, c.edges), c.icon);
        ASSERT_TRUE(panel) << c.name;
        EXPECT_EQ(*panel, c.panel) << c.name;
        EXPECT_EQ(shadeOfPanel(*panel), c.shade) << c.name;
    }
    EXPECT_EQ(panelColourOf(QImage(), QRect(0, 0, 22, 22)), std::nullopt); // nothing read
}

// The lowest contrast between the icon's opaque pixels and the panel behind them.
double weakestContrast(const QImage& icon, const QColor& panel) {
    double weakest = 21;
    for (int y = 0; y < icon.height(); ++y)
        for (int x = 0; x < icon.width(); ++x) {
            const QColor pixel = QColor::fromRgba(icon.pixel(x, y));
            if (pixel.alpha() < 250) continue;
            weakest = std::min(weakest, contrastRatio(pixel, panel));
        }
    return weakest;
}

TEST(TrayIconStyle, EveryStatusStandsOutFromLightAndDarkPanels) {
    const struct {
        StatusKind kind;
        std::optional<SessionEndReason> reason;
        std::optional<double> remaining;
    } statuses[] = {
        {StatusKind::idle, std::nullopt, std::nullopt},
        {StatusKind::armed, std::nullopt, std::nullopt},
        {StatusKind::holding, std::nullopt, std::nullopt},
        {StatusKind::holding, std::nullopt, 3900},
        {StatusKind::helperMissing, std::nullopt, std::nullopt},
        {StatusKind::ended, SessionEndReason::batteryFloor(7), std::nullopt},
    };
    const struct {
        ColorScheme scheme;
        QColor panel;
    } panels[] = {{ColorScheme::preferLight, lightPanelReference},
                  {ColorScheme::preferLight, Qt::white},
                  {ColorScheme::preferDark, darkPanelReference},
                  {ColorScheme::preferDark, Qt::black}};
    for (const auto& panel : panels)
        for (const auto& status : statuses) {
            const auto presentation = MenuBarLabel::make(StatusStyle::of(status.kind, status.reason), status.kind, "",
                                                         status.remaining, true);
            const auto icon = renderTrayIcon(presentation, 22, TrayIconStyle::of({std::nullopt, panel.scheme, {}}));
            EXPECT_GE(weakestContrast(icon, panel.panel), 3.0)
                << presentation.symbol << " on " << panel.panel.name().toStdString();
        }
}

// The icon's pixel drawn over an opaque panel.
QColor over(QRgb premultiplied, const QColor& panel) {
    const double alpha = qAlpha(premultiplied) / 255.0;
    const auto channel = [&](int icon, int behind) { return int(std::lround(icon + (1 - alpha) * behind)); };
    return QColor(channel(qRed(premultiplied), panel.red()), channel(qGreen(premultiplied), panel.green()),
                  channel(qBlue(premultiplied), panel.blue()));
}

// How many pixels of `area` stand out by 3:1 from what is behind them: the panel, or where
// `without` is given, the same icon drawn without what is being measured.
int standingOut(const QImage& icon, QRect area, const QColor& panel, const QImage& without = {}) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor drawn = over(icon.pixel(x, y), panel);
            const QColor behind = without.isNull() ? panel : over(without.pixel(x, y), panel);
            if (contrastRatio(drawn, behind) >= 3) ++count;
        }
    return count;
}

TEST(TrayIcon, EveryPartThatCarriesMeaningReadsAtTraySizesOnPanelsOfKnownAndUnknownColour) {
    const auto holding = StatusStyle::of(StatusKind::holding);
    const QColor panels[] = {QColor(0x22, 0x22, 0x26), darkPanelReference,       QColor(0x35, 0x35, 0x35),
                             lightPanelReference,      QColor(0xf6, 0xf5, 0xf4), Qt::white};
    for (const auto& panel : panels)
        for (const bool seen : {true, false}) {
            // A panel seen behind an XEmbed icon, or one a StatusNotifierItem host keeps to itself.
            DesktopAppearance appearance;
            if (seen) appearance.panelBehindIcon = panel;
            else appearance.panelUnseen = true;
            const auto style = TrayIconStyle::of(appearance);
            for (const int pixels : {16, 22, 24})
                for (const bool timed : {false, true}) {
                    const auto presentation = MenuBarLabel::make(holding, StatusKind::holding, "", 90, timed);
                    const auto icon = renderTrayIcon(presentation, pixels, style);
                    const auto layout = trayIconLayout(presentation, pixels);
                    const QRect box = layout.symbol;
                    const int third = box.height() / 3, quarter = box.height() / 4;
                    const auto where = "on " + panel.name().toStdString() + (seen ? " seen" : " unseen") + " at " +
                                       std::to_string(pixels) + (timed ? " px with the time" : " px");
                    // The steam and the saucer say "holding" as much as the cup does.
                    EXPECT_GE(standingOut(icon, box.adjusted(0, 0, 0, third - box.height()), panel), 3)
                        << "the steam " << where;
                    EXPECT_GE(standingOut(icon, box.adjusted(0, third, 0, -quarter), panel), box.width())
                        << "the cup " << where;
                    EXPECT_GE(standingOut(icon, box.adjusted(0, box.height() - quarter, 0, 0), panel), box.width() / 2)
                        << "the saucer " << where;
                    if (!timed) continue;
                    // The digits against whatever is behind them: another time's digits in their place.
                    const auto other = renderTrayIcon(
                        MenuBarLabel::make(holding, StatusKind::holding, "", 8 * 3600 + 47 * 60, true), pixels, style);
                    EXPECT_GE(standingOut(icon, layout.time, panel, other), 6) << "the time " << where;
                }
        }
}

// The styles of a 16-pixel icon: on a light and on a dark panel it sees, and on panels it does not
// (with its halo).
struct SmallIconCase {
    std::string name;
    QColor panel;
    TrayIconStyle style;
};
std::vector<SmallIconCase> smallIconCases() {
    std::vector<SmallIconCase> cases;
    for (const QColor& panel : {lightPanelReference, darkPanelReference}) {
        DesktopAppearance seen, unseen;
        seen.panelBehindIcon = panel;
        unseen.panelUnseen = true;
        cases.push_back({"seen " + panel.name().toStdString(), panel, TrayIconStyle::of(seen)});
        cases.push_back({"unseen " + panel.name().toStdString(), panel, TrayIconStyle::of(unseen)});
    }
    return cases;
}

// Whether a pixel of the icon belongs to what it draws in front: opaque, and standing out by 3:1 from
// what is behind the glyphs (the halo where there is one, else the panel).
bool inFront(QRgb pixel, const SmallIconCase& c) {
    return qAlpha(pixel) >= 128 && contrastRatio(over(pixel, c.panel), c.style.halo().value_or(c.panel)) >= 3;
}

// The runs of pixels in front along a line across the icon, each from its first to its last step.
std::vector<std::pair<int, int>> runsInFront(const QImage& icon, const SmallIconCase& c, QPoint from, QPoint step) {
    std::vector<std::pair<int, int>> runs;
    for (int i = 0; icon.valid(from + step * i); ++i) {
        if (!inFront(icon.pixel(from + step * i), c)) continue;
        if (runs.empty() || runs.back().second != i - 1) runs.emplace_back(i, i);
        else runs.back().second = i;
    }
    return runs;
}

TEST(TrayIcon, At16PixelsEverySymbolIsDrawnInWholePixels) {
    const std::vector<StatusStyle> symbols{StatusStyle::of(StatusKind::idle), StatusStyle::of(StatusKind::armed),
                                           StatusStyle::of(StatusKind::holding),
                                           StatusStyle::of(StatusKind::helperMissing),
                                           StatusStyle::of(StatusKind::ended, SessionEndReason::batteryFloor(7))};
    for (const auto& c : smallIconCases())
        for (const auto& symbol : symbols)
            for (const bool timed : {false, true}) {
                const auto icon =
                    renderTrayIcon(MenuBarLabel::make(symbol, StatusKind::holding, "", 3900, timed), 16, c.style);
                const auto where = symbol.menuBarSymbol + (timed ? " with the time " : " ") + c.name;
                int soft = 0, front = 0;
                for (int y = 0; y < 16; ++y)
                    for (int x = 0; x < 16; ++x) {
                        const int alpha = qAlpha(icon.pixel(x, y));
                        soft += alpha != 0 && alpha != 255;
                        front += inFront(icon.pixel(x, y), c);
                    }
                EXPECT_EQ(soft, 0) << where; // no stroke fades between two pixels
                EXPECT_GE(front, 24) << where;
            }
}

TEST(TrayIcon, At16PixelsTheTrianglesExclamationMarkStandsApart) {
    const auto presentation =
        MenuBarLabel::make(StatusStyle::of(StatusKind::helperMissing), StatusKind::helperMissing, "", {}, true);
    for (const auto& c : smallIconCases()) {
        const auto icon = renderTrayIcon(presentation, 16, c.style);
        // Down through the triangle's tip: the tip, the mark, its dot and the base, each apart.
        QPoint tip(-1, -1);
        for (int y = 0; y < 16 && tip.x() < 0; ++y)
            for (int x = 0; x < 16 && tip.x() < 0; ++x)
                if (inFront(icon.pixel(x, y), c)) tip = QPoint(x, y);
        const auto down = runsInFront(icon, c, QPoint(tip.x(), 0), QPoint(0, 1));
        ASSERT_EQ(down.size(), 4u) << c.name;
        // Across the mark, three pixels high or more: a side, the mark and the other side, each apart.
        const auto [top, bottom] = down[1];
        EXPECT_GE(bottom - top + 1, 3) << c.name;
        for (int y = top; y <= bottom; ++y)
            EXPECT_EQ(runsInFront(icon, c, QPoint(0, y), QPoint(1, 0)).size(), 3u) << c.name << ", row " << y;
    }
}

TEST(TrayIcon, At16PixelsTheTimeIsDrawnOnlyWhereItReads) {
    const auto holding = StatusStyle::of(StatusKind::holding);
    for (const auto& c : smallIconCases()) {
        const auto presentation = MenuBarLabel::make(holding, StatusKind::holding, "", 3900, true);
        ASSERT_EQ(presentation.iconTime, "1:05");
        const auto icon = renderTrayIcon(presentation, 16, c.style);
        const QRect band = trayIconLayout(presentation, 16).time;
        ASSERT_FALSE(band.isEmpty()) << c.name;
        // Every pixel of the digits whole and at 4.5:1 from what is behind them; each character apart
        // from the next, the digits five pixels high.
        int weak = 0, top = 16, bottom = -1;
        std::vector<bool> columns(16, false);
        for (int y = band.top(); y <= band.bottom(); ++y)
            for (int x = 0; x < 16; ++x) {
                const double ratio = contrastRatio(over(icon.pixel(x, y), c.panel), c.style.halo().value_or(c.panel));
                if (qAlpha(icon.pixel(x, y)) < 128 || ratio < 1.5) continue;
                weak += ratio < 4.5;
                columns[std::size_t(x)] = true;
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        int characters = 0;
        for (std::size_t x = 0; x < columns.size(); ++x) characters += columns[x] && (x == 0 || !columns[x - 1]);
        EXPECT_EQ(weak, 0) << c.name;
        EXPECT_EQ(characters, 4) << c.name;
        EXPECT_EQ(bottom - top + 1, 5) << c.name;

        // Too long for 16 pixels: the symbol alone, as without a time; larger icons still show it.
        const auto hours = MenuBarLabel::make(holding, StatusKind::holding, "", 10 * 3600, true);
        EXPECT_TRUE(trayIconLayout(hours, 16).time.isEmpty()) << c.name;
        EXPECT_EQ(renderTrayIcon(hours, 16, c.style),
                  renderTrayIcon(MenuBarLabel::make(holding, StatusKind::holding, "", 10 * 3600, false), 16, c.style))
            << c.name;
        EXPECT_FALSE(trayIconLayout(hours, 22).time.isEmpty()) << c.name;
    }
}

// An image scaled down to `side` as a host does that takes the largest pixmap an item offers
// (xfce4-panel and waybar, through GdkPixbuf's bilinear scaling): each pixel the average of the
// area it covers.
QImage scaledDownByArea(const QImage& source, int side) {
    const QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int block = image.width() / side;
    QImage result(side, side, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            int sum[4] = {};
            for (int sy = y * block; sy < (y + 1) * block; ++sy)
                for (int sx = x * block; sx < (x + 1) * block; ++sx) {
                    const QRgb pixel = image.pixel(sx, sy);
                    sum[0] += qAlpha(pixel), sum[1] += qRed(pixel), sum[2] += qGreen(pixel), sum[3] += qBlue(pixel);
                }
            const int n = block * block;
            result.setPixel(x, y, qRgba(sum[1] / n, sum[2] / n, sum[3] / n, sum[0] / n));
        }
    return result;
}

// Hosts that take the largest pixmap and scale it down draw the icon 16 pixels high by default
// (xfce4-panel's and waybar's trays): there they show the 16-pixel form, the time and the symbol on
// the grid, and twice as high its blocks doubled; every other size a host may pick is drawn for it.
TEST(TrayIcon, ItsLargestPixmapScaledDownTo16PixelsIsThe16PixelForm) {
    const auto holding = StatusStyle::of(StatusKind::holding);
    for (const auto& c : smallIconCases())
        for (const bool timed : {false, true}) {
            const auto presentation = MenuBarLabel::make(holding, StatusKind::holding, "", 90 * 60, timed);
            const auto icon = trayIcon(presentation, c.style);
            const auto sizes = icon.availableSizes();
            const QSize largest = *std::max_element(
                sizes.begin(), sizes.end(), [](const QSize& a, const QSize& b) { return a.width() < b.width(); });
            ASSERT_EQ(largest.width() % 32, 0) << c.name;
            const QImage pixels = icon.pixmap(largest).toImage();
            const QImage small = renderTrayIcon(presentation, 16, c.style);
            EXPECT_EQ(scaledDownByArea(pixels, 16), small) << c.name << (timed ? ", timed" : "");
            EXPECT_EQ(scaledDownByArea(pixels, 32), small.scaled(32, 32)) << c.name << (timed ? ", timed" : "");
            for (const QSize& size : sizes) {
                if (size == largest) continue;
                EXPECT_EQ(icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
                          renderTrayIcon(presentation, size.width(), c.style))
                    << c.name << ", " << size.width() << " px";
            }
        }
}

TEST(TrayIcon, NamesItsSymbolicIconOnlyWithoutATimeDrawnIn) {
    const auto holding = StatusStyle::of(StatusKind::holding);
    const auto style = TrayIconStyle::of({});
    const auto name = symbolicIconName("org.example.App", holding.menuBarSymbol);
    EXPECT_EQ(name, "org.example.App-cup.and.heat.waves.fill-symbolic");
    const auto plain = trayIcon(MenuBarLabel::make(holding, StatusKind::holding, "", 90, false), style, name);
    EXPECT_EQ(plain.name(), name);
    EXPECT_FALSE(plain.pixmap(22).isNull()); // the pixels stay for hosts that do not find the name
    EXPECT_EQ(plain.availableSizes().size(), 6);
    const auto timed = trayIcon(MenuBarLabel::make(holding, StatusKind::holding, "", 90, true), style, name);
    EXPECT_TRUE(timed.name().isEmpty());
    EXPECT_TRUE(trayIcon(MenuBarLabel::make(holding, StatusKind::holding, "", 90, false), style).name().isEmpty());
}

// Every status has a symbolic icon in both designs (for 16 pixels and for every other size), and a
// host that draws it in the icon's own colours (one that does not recolour symbolic icons) shows it
// on a dark and on a light bar. Hosts that recolour them are tested with GTK's own loader.
TEST(TrayIcon, EveryStatusSymbolHasAnInstalledSymbolicIconThatReadsInItsOwnColours) {
    for (const auto* design : {"16x16", "scalable"})
        for (const auto kind : {StatusKind::idle, StatusKind::armed, StatusKind::holding, StatusKind::helperMissing})
            for (const auto& style :
                 {StatusStyle::of(kind), StatusStyle::of(StatusKind::ended, SessionEndReason::batteryUnknown())}) {
                const QString file = QStringLiteral(LUMIVALE_PACKAGING_ICONS "/%1/%2-symbolic.svg")
                                         .arg(QLatin1String(design), QString::fromStdString(style.menuBarSymbol));
                QSvgRenderer renderer(file);
                ASSERT_TRUE(renderer.isValid()) << file.toStdString();
                for (const int pixels : {16, 22}) {
                    QImage icon(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
                    icon.fill(Qt::transparent);
                    QPainter painter(&icon);
                    renderer.render(&painter);
                    painter.end();
                    for (const QColor& bar : {QColor(0x22, 0x22, 0x26), QColor(0xf6, 0xf5, 0xf4)})
                        EXPECT_GE(standingOut(icon, icon.rect(), bar), pixels * pixels / 12)
                            << file.toStdString() << " at " << pixels << " px on " << bar.name().toStdString();
                }
            }
}

TEST(PopoverPanel, PlacesThePanelNextToTheIconAndInsideTheScreen) {
    const QRect screen(0, 0, 1920, 1080);
    const QSize size(340, 400);
    EXPECT_EQ(PopoverPanel::placement(size, QRect(1800, 0, 24, 24), screen),
              QPoint(1920 - 340, 23 + 4)); // top bar: below the icon
    EXPECT_EQ(PopoverPanel::placement(size, QRect(900, 1056, 24, 24), screen),
              QPoint(911 - 170, 1056 - 4 - 400)); // bottom: above it
    EXPECT_EQ(PopoverPanel::placement(size, QRect(0, 1056, 24, 24), screen).x(), 0);
    const QRect small(0, 0, 300, 300); // larger than the screen: kept at its top left
    EXPECT_EQ(PopoverPanel::placement(size, QRect(10, 10, 24, 24), small), QPoint(0, 0));
}

// Without the icon's place the pointer tells it only while over a panel (it just clicked the icon);
// after a keyboard or a menu entry the popover opens where trays sit, beside a panel.
TEST(PopoverPanel, WithoutTheIconsPlaceOpensAtAClickOnAPanelElseInTheCornerBesideThePanel) {
    const QRect screen(0, 0, 1920, 1080);
    const QSize size(340, 400);
    const struct {
        const char* name;
        QRect screen, available;
        QPoint pointer;
        Qt::LayoutDirection direction;
        QPoint origin;
    } cases[] = {
        {"a click on a bottom panel: above it, centred on the pointer",
         screen,
         {0, 0, 1920, 1036},
         {1700, 1060},
         Qt::LeftToRight,
         {1530, 636}},
        {"a bottom panel, the pointer elsewhere: its end",
         screen,
         {0, 0, 1920, 1036},
         {960, 500},
         Qt::LeftToRight,
         {1580, 636}},
        {"a click on a top bar: under it, inside the screen",
         screen,
         {0, 32, 1920, 1048},
         {1850, 10},
         Qt::LeftToRight,
         {1580, 32}},
        {"a top bar, the pointer elsewhere", screen, {0, 32, 1920, 1048}, {200, 700}, Qt::LeftToRight, {1580, 32}},
        {"a top bar read from right to left", screen, {0, 32, 1920, 1048}, {200, 700}, Qt::RightToLeft, {0, 32}},
        {"a top and a bottom panel: the top one", screen, {0, 26, 1920, 1006}, {960, 500}, Qt::LeftToRight, {1580, 26}},
        {"a dock on the left and a top bar: the bar",
         screen,
         {64, 32, 1856, 1048},
         {960, 500},
         Qt::LeftToRight,
         {1580, 32}},
        {"a left panel: its lower end", screen, {48, 0, 1872, 1080}, {960, 500}, Qt::LeftToRight, {48, 680}},
        {"a right panel", screen, {0, 0, 1872, 1080}, {960, 500}, Qt::LeftToRight, {1532, 680}},
        {"panels on both sides: the trailing one",
         screen,
         {48, 0, 1824, 1080},
         {960, 500},
         Qt::LeftToRight,
         {1532, 680}},
        {"panels on both sides, right to left", screen, {48, 0, 1824, 1080}, {960, 500}, Qt::RightToLeft, {48, 680}},
        {"no panel: at the pointer", screen, screen, {960, 500}, Qt::LeftToRight, {790, 504}},
        {"a click on the panel of a second screen",
         {1920, 0, 1280, 1024},
         {1920, 0, 1280, 1000},
         {3100, 1010},
         Qt::LeftToRight,
         {2860, 600}},
        {"a screen smaller than the panel: its top left",
         {0, 0, 300, 300},
         {0, 30, 300, 270},
         {100, 100},
         Qt::LeftToRight,
         {0, 30}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PopoverPanel::placementWithoutIcon(size, c.pointer, c.screen, c.available, c.direction), c.origin)
            << c.name;
}

TEST(TrayShell, WithoutATrayThePopoverIsAnOrdinaryWindowThatClosingOnlyHides) {
    int made = 0;
    const Localizer text("en", "en_US", embeddedStringCatalog("en"), "UTC");
    ApplicationAppearance appearance(QDBusConnection(QString()), false); // no session bus: the theme alone
    TrayShell shell(
        [&made] {
            ++made;
            return new QLabel("content");
        },
        appearance, false, text);
    EXPECT_FALSE(shell.hasTray());
    EXPECT_EQ(shell.popover().style(), PopoverPanel::Style::window);
    EXPECT_EQ(shell.popover().content(), nullptr); // nothing is built before the popover opens
    shell.showPopover();
    EXPECT_TRUE(shell.popover().isVisible());
    EXPECT_EQ(made, 1);
    shell.popover().close();
    EXPECT_FALSE(shell.popover().isVisible());
    shell.togglePopover();
    EXPECT_TRUE(shell.popover().isVisible());
    EXPECT_EQ(made, 1); // reopening keeps the content
    const auto presentation = MenuBarLabel::make(StatusStyle::of(StatusKind::idle), StatusKind::idle, "Idle", {}, true);
    shell.present(presentation);
    EXPECT_EQ(shell.presented(), presentation);
    EXPECT_EQ(shell.menu(), nullptr);
}

// A host that opens the menu on a click or on Return (GNOME) reaches the popover through its first
// entry, which tells the status as the tooltip does elsewhere.
TEST(TrayMenu, OpensThePopoverFirstAndTellsTheStatusThenQuits) {
    const struct {
        const char* language;
        StatusKind kind;
        std::string title;
        std::optional<double> remaining;
        std::string show, quit;
    } cases[] = {
        {"en", StatusKind::idle, "Off", std::nullopt, "Show Lumivale — Off", "Quit"},
        {"en", StatusKind::holding, "Keeping awake", 5400, "Show Lumivale — Keeping awake · 1:30", "Quit"},
        {"en", StatusKind::holding, "Keeping awake", std::nullopt, "Show Lumivale — Keeping awake", "Quit"},
        {"en", StatusKind::helperMissing, "Helper missing", 60, "Show Lumivale — Helper missing", "Quit"},
        {"cs", StatusKind::holding, "Drží vzhůru", 61, "Zobrazit Lumivale — Drží vzhůru · 0:02", "Ukončit"},
        {"cs", StatusKind::armed, "Čeká", std::nullopt, "Zobrazit Lumivale — Čeká", "Ukončit"},
    };
    for (const auto& c : cases) {
        const Localizer text(c.language, std::string(c.language) == "cs" ? "cs_CZ" : "en_US",
                             embeddedStringCatalog(c.language), "UTC");
        // The time shows in the menu also where the user keeps it out of the icon.
        const auto label = MenuBarLabel::make(StatusStyle::of(c.kind), c.kind, c.title, c.remaining, false);
        const auto menu = TrayMenu::make(label, text);
        ASSERT_EQ(menu.entries.size(), 2u) << c.show;
        EXPECT_EQ(menu.entries[0], (TrayMenu::Entry{TrayMenu::Action::showPopover, c.show}));
        EXPECT_EQ(menu.entries[1], (TrayMenu::Entry{TrayMenu::Action::quit, c.quit}));
    }
}

TEST(TrayShell, TheIconsMenuOpensThePopoverAndFollowsTheStatusInPlace) {
    const Localizer text("en", "en_US", embeddedStringCatalog("en"), "UTC");
    ApplicationAppearance appearance(QDBusConnection(QString()), true);
    TrayShell shell([] { return new QLabel("content"); }, appearance, true, text);
    ASSERT_NE(shell.menu(), nullptr);
    const auto holding = StatusStyle::of(StatusKind::holding);
    shell.present(MenuBarLabel::make(holding, StatusKind::holding, "Keeping awake", 5400, true));
    const auto actions = shell.menu()->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0]->text(), "Show Lumivale — Keeping awake · 1:30");

    actions[0]->trigger();
    EXPECT_TRUE(shell.popover().isVisible());
    actions[0]->trigger(); // shows, never toggles: the entry is "Show"
    EXPECT_TRUE(shell.popover().isVisible());
    shell.popover().hide();

    // A minute later the same entries, so a menu held open is not rebuilt under the pointer.
    shell.present(MenuBarLabel::make(holding, StatusKind::holding, "Keeping awake", 5340, true));
    EXPECT_EQ(shell.menu()->actions(), actions);
    EXPECT_EQ(actions[0]->text(), "Show Lumivale — Keeping awake · 1:29");

    QSignalSpy quit(&shell, &TrayShell::quitRequested);
    actions[1]->trigger();
    EXPECT_EQ(quit.count(), 1);
    EXPECT_FALSE(shell.popover().isVisible());
}

} // namespace
} // namespace lumivale::app
