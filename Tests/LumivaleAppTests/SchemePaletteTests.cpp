// The palette the desktop's colour scheme gives the windows where Qt's does not follow it.
#include "LumivaleApp/Tray/SchemePalette.h"

#include "DesktopPalettes.h"
#include "LumivaleApp/Tray/TrayShell.h"
#include "LumivaleApp/Views/Contrast.h"
#include "LumivaleController/L10n/EmbeddedCatalogs.h"
#include "LumivaleController/L10n/Localizer.h"

#include <QApplication>
#include <QLabel>

#include <gtest/gtest.h>

namespace lumivale::app {
namespace {

TEST(SchemePalette, ADarkPreferenceDarkensOnlyALightPaletteFromQt) {
    const QPalette light = QApplication::palette();
    const QPalette breezeDark = testing::paletteOf(testing::breezeDark, light);
    const QPalette gnomeDark = gnomeDarkPalette();
    const struct {
        const char* name;
        std::optional<ColorScheme> scheme;
        const QPalette& qt;
        const QPalette& expected;
    } cases[] = {
        {"GNOME's dark style, Qt light", ColorScheme::preferDark, light, gnomeDark},
        {"dark, Qt dark already (Plasma)", ColorScheme::preferDark, breezeDark, breezeDark},
        {"light", ColorScheme::preferLight, light, light},
        {"light, the user's own dark Qt theme", ColorScheme::preferLight, breezeDark, breezeDark},
        {"no preference", ColorScheme::noPreference, light, light},
        {"no portal", std::nullopt, light, light},
    };
    for (const auto& c : cases) EXPECT_EQ(paletteFollowing(c.scheme, c.qt), c.expected) << c.name;
}

TEST(SchemePalette, EveryTextOfGnomesDarkReadsOnWhatItIsDrawnOn) {
    const QPalette palette = gnomeDarkPalette();
    const auto color = [&](QPalette::ColorRole role) { return palette.color(QPalette::Active, role); };
    const struct {
        QPalette::ColorRole text, background;
    } pairs[] = {
        {QPalette::WindowText, QPalette::Window},
        {QPalette::Text, QPalette::Base},
        {QPalette::Text, QPalette::AlternateBase},
        {QPalette::ButtonText, QPalette::Button},
        {QPalette::HighlightedText, QPalette::Highlight},
        {QPalette::ToolTipText, QPalette::ToolTipBase},
        {QPalette::PlaceholderText, QPalette::Base},
        {QPalette::PlaceholderText, QPalette::Button},
        {QPalette::Link, QPalette::Window},
        {QPalette::Link, QPalette::Base},
        {QPalette::LinkVisited, QPalette::Window},
    };
    for (const auto& [text, background] : pairs)
        EXPECT_GE(contrastRatio(color(text), color(background)), readableTextContrast)
            << int(text) << " on " << int(background);
    // The focus ring, which the style draws in the highlight a shade darker, is seen on the window.
    EXPECT_GE(contrastRatio(color(QPalette::Highlight).darker(125), color(QPalette::Window)), visibleSymbolContrast);
}

// The desktop's preference reaches every window through the application's palette, and its change
// back restores the palette Qt gave.
TEST(TrayShell, TheApplicationTakesADarkPaletteWhereTheDesktopPrefersDarkAndQtDoesNot) {
    const QPalette before = QApplication::palette();
    ASSERT_GE(before.color(QPalette::Window).lightnessF(), 0.5) << "the test platform's palette is light";
    const Localizer text("en", "en_US", embeddedStringCatalog("en"), "UTC");
    TrayShell shell([] { return new QLabel("content"); }, false, text);
    shell.setAppearance({.colorScheme = ColorScheme::preferDark, .themeWindow = before.color(QPalette::Window)});
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), gnomeDarkPalette().color(QPalette::Window));
    EXPECT_EQ(shell.iconStyle().shade, PanelShade::dark);
    shell.setAppearance({.colorScheme = ColorScheme::preferLight, .themeWindow = before.color(QPalette::Window)});
    EXPECT_EQ(QApplication::palette(), before);

    // The theme switched to a dark palette of its own while the application runs: it stays, also
    // when the desktop's word comes after it.
    QPalette themes = before;
    themes.setColor(QPalette::Window, QColor(0x20, 0x23, 0x26));
    QApplication::setPalette(themes);
    shell.setAppearance({.colorScheme = std::nullopt, .themeWindow = themes.color(QPalette::Window)});
    EXPECT_EQ(QApplication::palette(), themes);
    QApplication::setPalette(before);
}

} // namespace
} // namespace lumivale::app
