// The popover's container on the offscreen platform: its edge, and how it closes where it is an
// ordinary window.
#include "LumivaleApp/Tray/PopoverPanel.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>

#include <gtest/gtest.h>

namespace lumivale::app {
namespace {

// Content of the panel's own colour, as the popover's is: only a frame can show where it ends.
QWidget* plainContent() {
    auto* content = new QLabel(QStringLiteral("Keep Awake"));
    content->setMinimumSize(200, 120);
    return content;
}

TEST(PopoverPanel, APopupHasAnEdgeAgainstAWindowOfItsOwnColour) {
    PopoverPanel panel(PopoverPanel::Style::popup, plainContent);
    panel.showNear(QRect(1200, 0, 22, 22));
    const QImage image = panel.grab().toImage();
    const QRgb background = panel.palette().color(QPalette::Window).rgb();
    const int w = image.width();
    const int h = image.height();
    ASSERT_EQ(image.pixel(w / 2, h / 2 + 40), background); // below the text: the panel's own colour
    for (const QPoint edge : {QPoint(0, h / 2), QPoint(w - 1, h / 2), QPoint(w / 2, 0), QPoint(w / 2, h - 1)})
        EXPECT_NE(image.pixel(edge), background) << edge.x() << "," << edge.y();
    // The frame is drawn around the content, not over it.
    EXPECT_EQ(panel.content()->geometry(), panel.rect().marginsRemoved(panel.layout()->contentsMargins()));
}

TEST(PopoverPanel, BesideATrayItIsAPopupWherePlacingWindowsWorksElseAMovableWindow) {
    EXPECT_EQ(PopoverPanel::trayStyle(u"xcb"), PopoverPanel::Style::popup);
    EXPECT_EQ(PopoverPanel::trayStyle(u"offscreen"), PopoverPanel::Style::popup);
    EXPECT_EQ(PopoverPanel::trayStyle(u"wayland"), PopoverPanel::Style::movable);
    EXPECT_EQ(PopoverPanel::trayStyle(u"wayland-egl"), PopoverPanel::Style::movable);
    PopoverPanel panel(PopoverPanel::Style::movable, plainContent);
    EXPECT_FALSE(panel.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(panel.windowType(), Qt::Window);
}

// Where it is a window, losing the focus closes it as a click elsewhere closes the popup; a dialog
// of its own does not.
TEST(PopoverPanel, AMovablePanelClosesWhenAnotherWindowTakesTheFocus) {
    PopoverPanel panel(PopoverPanel::Style::movable, plainContent);
    QWidget elsewhere;
    const auto settle = [] {
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    };
    panel.showNear(QRect());
    QApplication::setActiveWindow(&panel);
    settle();
    ASSERT_TRUE(panel.isVisible());

    QMessageBox ownDialog(&panel);
    ownDialog.show();
    QApplication::setActiveWindow(&ownDialog);
    settle();
    EXPECT_TRUE(panel.isVisible());
    ownDialog.hide();
    QApplication::setActiveWindow(&panel);
    settle();

    elsewhere.show();
    QApplication::setActiveWindow(&elsewhere);
    settle();
    EXPECT_FALSE(panel.isVisible());

    // Reopened, it closes again when the focus leaves the application.
    panel.showNear(QRect());
    QApplication::setActiveWindow(&panel);
    settle();
    ASSERT_TRUE(panel.isVisible());
    QApplication::setActiveWindow(nullptr);
    settle();
    EXPECT_FALSE(panel.isVisible());
}

} // namespace
} // namespace lumivale::app
