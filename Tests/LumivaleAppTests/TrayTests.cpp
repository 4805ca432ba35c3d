#include "LumivaleApp/Tray/PopoverPanel.h"
#include "LumivaleApp/Tray/TrayIconRenderer.h"
#include "LumivaleApp/Tray/TrayPresentation.h"
#include "LumivaleApp/Tray/TrayShell.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace lumivale::app {
namespace {

TEST(TrayPresentation, TimeOnlyWhileHoldingWithADeadlineAndInTheIconOnlyWhenWanted) {
    const auto holding = StatusStyle::of(StatusKind::holding);
    const auto shown = TrayPresentation::make(holding, StatusKind::holding, "Keeping awake", 3601, true);
    EXPECT_EQ(shown.symbol, "cup.and.heat.waves.fill");
    EXPECT_EQ(shown.iconTime, "1:01");
    EXPECT_EQ(shown.tooltip, "Lumivale — Keeping awake · 1:01");

    const auto hidden = TrayPresentation::make(holding, StatusKind::holding, "Keeping awake", 3601, false);
    EXPECT_FALSE(hidden.iconTime);
    EXPECT_EQ(hidden.tooltip, shown.tooltip); // the tooltip always tells the time

    const auto noDeadline = TrayPresentation::make(holding, StatusKind::holding, "Keeping awake", std::nullopt, true);
    EXPECT_FALSE(noDeadline.iconTime);
    EXPECT_EQ(noDeadline.tooltip, "Lumivale — Keeping awake");

    for (const auto kind : {StatusKind::armed, StatusKind::idle}) {
        const auto other = TrayPresentation::make(StatusStyle::of(kind), kind, "T", 120, true);
        EXPECT_FALSE(other.iconTime);
        EXPECT_EQ(other.tooltip, "Lumivale — T");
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
    for (const int pixels : {16, 22, 32, 64}) {
        const auto plain =
            renderTrayIcon(TrayPresentation::make(holding, StatusKind::holding, "", 90, false), pixels, Qt::black);
        const auto timed =
            renderTrayIcon(TrayPresentation::make(holding, StatusKind::holding, "", 90, true), pixels, Qt::black);
        EXPECT_EQ(plain.size(), QSize(pixels, pixels));
        EXPECT_EQ(timed.size(), QSize(pixels, pixels));
        EXPECT_TRUE(drawsSomething(plain, plain.rect()));
        EXPECT_TRUE(drawsSomething(timed, QRect(0, pixels * 2 / 3, pixels, pixels / 3))) << pixels; // the time
        EXPECT_NE(plain, timed);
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

TEST(TrayShell, WithoutATrayThePopoverIsAnOrdinaryWindowThatClosingOnlyHides) {
    int made = 0;
    TrayShell shell(
        [&made] {
            ++made;
            return new QLabel("content");
        },
        false, "Quit");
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
    const auto presentation =
        TrayPresentation::make(StatusStyle::of(StatusKind::idle), StatusKind::idle, "Idle", {}, true);
    shell.present(presentation);
    EXPECT_EQ(shell.presented(), presentation);
}

} // namespace
} // namespace lumivale::app
