// The palette the desktop's colour scheme gives the windows where Qt's does not follow it, and the
// application's owner of the desktop's appearance that sets it.
#include "LumivaleApp/Views/SchemePalette.h"

#include "DesktopPalettes.h"
#include "LumivaleApp/Shell/ApplicationAppearance.h"
#include "LumivaleApp/Tray/TrayShell.h"
#include "LumivaleApp/Views/Contrast.h"
#include "LumivaleController/L10n/EmbeddedCatalogs.h"
#include "LumivaleController/L10n/Localizer.h"
#include "Support/FakeSettingsPortal.h"
#include "Support/PrivateBus.h"
#include "Support/QtTestSupport.h"

#include <QApplication>
#include <QLabel>

#include <gtest/gtest.h>

namespace lumivale::app {
namespace {

using lumivale::testing::processEventsUntil;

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

// The desktop's dark style reaches the popover and every window through the application's palette,
// heard from the settings portal as the application hears it, in the window form (a desktop without
// a tray) as in the tray form; the icon takes the dark variant. Its change back restores the palette
// Qt gave, and a theme Qt switches to while the application runs is the palette the scheme's rule
// starts from.
TEST(ApplicationAppearance, TheWindowsFollowTheDesktopsSchemeFromItsPortalWithAndWithoutATray) {
    const auto privateBus = lumivale::testing::startPrivateBus();
    if (!privateBus) GTEST_SKIP() << lumivale::testing::noDBusDaemon;
    const QPalette qt = QApplication::palette();
    ASSERT_GE(qt.color(QPalette::Window).lightnessF(), 0.5) << "the test platform's palette is light";
    const QColor dark = gnomeDarkPalette().color(QPalette::Window);
    const auto address = QString::fromStdString(privateBus->address());
    const Localizer text("en", "en_US", embeddedStringCatalog("en"), "UTC");
    for (const bool useTray : {false, true}) {
        const char* form = useTray ? "tray form" : "window form";
        {
            lumivale::testing::SettingsPortalOnBus portal(address, 1); // prefers dark
            ASSERT_TRUE(portal.registered());
            ApplicationAppearance appearance(QDBusConnection::connectToBus(address, QStringLiteral("app")), useTray);
            TrayShell shell([] { return new QLabel("content"); }, appearance, useTray, text);
            shell.showPopover();
            ASSERT_TRUE(processEventsUntil([&] { return QApplication::palette().color(QPalette::Window) == dark; }))
                << form;
            EXPECT_EQ(shell.popover().palette().color(QPalette::Window), dark) << form;
            EXPECT_EQ(shell.iconStyle().shade, PanelShade::dark) << form;

            portal.change(2); // prefers light
            ASSERT_TRUE(processEventsUntil([&] { return QApplication::palette() == qt; })) << form;
            EXPECT_EQ(shell.popover().palette().color(QPalette::Window), qt.color(QPalette::Window)) << form;
            EXPECT_EQ(shell.iconStyle().shade, PanelShade::light) << form;

            // The theme switches to a dark palette of its own: it stays, also when the desktop's word
            // comes after it; switched back to light while the desktop prefers dark, the windows are
            // dark again.
            QPalette themes = qt;
            themes.setColor(QPalette::Window, QColor(0x20, 0x23, 0x26));
            QApplication::setPalette(themes);
            portal.change(1);
            ASSERT_TRUE(processEventsUntil([&] { return appearance.current().colorScheme == ColorScheme::preferDark; }))
                << form;
            EXPECT_EQ(QApplication::palette(), themes) << form;
            QApplication::setPalette(qt);
            EXPECT_EQ(QApplication::palette().color(QPalette::Window), dark) << form;
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("app"));
        QApplication::setPalette(qt);
    }
}

} // namespace
} // namespace lumivale::app
