// The popover's container on the offscreen platform: its edge, and how it closes where it is an
// ordinary window.
#include "LumivaleApp/Tray/PopoverPanel.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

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

// Where it is a window, another window taking the focus closes it as a click elsewhere closes the
// popup; a dialog of its own does not, nor a keyboard that leaves with its key while the compositor
// keeps the window focused (its configure of the window is what tells the two apart).
TEST(PopoverPanel, AMovablePanelClosesWhenAnotherWindowReallyTakesTheFocus) {
    PopoverPanel panel(PopoverPanel::Style::movable, plainContent);
    QWidget elsewhere;
    const auto settle = [] {
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    };
    const auto focusTo = [&](QWidget* window) {
        QApplication::setActiveWindow(window);
        settle();
    };
    const auto compositorReconfigures = [&] {
        QWindowStateChangeEvent change(Qt::WindowNoState);
        QCoreApplication::sendEvent(panel.windowHandle(), &change);
        settle();
    };
    panel.showNear(QRect());
    focusTo(&panel);
    ASSERT_TRUE(panel.isVisible());

    QMessageBox ownDialog(&panel);
    ownDialog.show();
    focusTo(&ownDialog);
    EXPECT_TRUE(panel.isVisible());
    ownDialog.hide();
    focusTo(&panel);

    elsewhere.show();
    focusTo(&elsewhere);
    EXPECT_FALSE(panel.isVisible()) << "another window of the application";

    // A virtual keyboard's key: the keyboard leaves, and nothing else takes the focus.
    panel.showNear(QRect());
    focusTo(&panel);
    focusTo(nullptr);
    EXPECT_TRUE(panel.isVisible()) << "a keyboard that came and went";
    focusTo(&panel);
    focusTo(nullptr);
    compositorReconfigures();
    EXPECT_FALSE(panel.isVisible()) << "another application's window";
}

// A popup that another client kept the pointer and keyboard from (GNOME Shell's overview holds them)
// sees neither the click elsewhere nor Escape: the menu entry that opened it closes it, and it asks
// for them again until it has them, after which it behaves as any popup. A window (Wayland), which
// has the focus back once the shell's menu closes, closes from the entry too.
TEST(PopoverPanel, APopupWithoutTheGrabClosesFromTheMenuEntryAndAsksAgainUntilItHasIt) {
    PopoverPanel panel(PopoverPanel::Style::popup, plainContent);
    bool shellHoldsTheGrab = true;
    int asked = 0;
    panel.setGrabRequest([&](QWindow&) {
        ++asked;
        return !shellHoldsTheGrab;
    });
    const QRect icon(1200, 0, 22, 22);
    panel.entryChosenNear(icon);
    ASSERT_TRUE(panel.isVisible());
    panel.entryChosenNear(icon);
    EXPECT_FALSE(panel.isVisible()) << "the entry again, while the shell holds the grab";

    panel.entryChosenNear(icon);
    const int before = asked;
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked > before + 1; })) << "asks again while it shows";
    shellHoldsTheGrab = false; // the overview closed
    const int granted = asked + 1;
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked >= granted; }));
    QApplication::processEvents();
    const int afterGrant = asked;
    panel.entryChosenNear(icon);
    EXPECT_TRUE(panel.isVisible()) << "with the grab the entry shows, as a click elsewhere closes";
    QApplication::processEvents();
    EXPECT_EQ(asked, afterGrant + 1) << "only the opening asks once it has the grab";
    panel.hide();
    EXPECT_EQ(asked, afterGrant + 1) << "a hidden popup asks nothing";

    shellHoldsTheGrab = true;
    PopoverPanel window(PopoverPanel::Style::movable, plainContent);
    window.setGrabRequest([&](QWindow&) { return false; });
    window.entryChosenNear(QRect());
    ASSERT_TRUE(window.isVisible());
    window.entryChosenNear(QRect());
    EXPECT_FALSE(window.isVisible()) << "a window the shell's menu gave the focus back to";
}

// Each opening puts the keyboard before the first control, as a popup does: the first Tab lands on
// it, also in a window, which the toolkit's activation would otherwise hand to the first control
// unseen (no focus ring until a key moves the focus, so the first Tab seemed to skip it). Tab,
// Escape and opening again starts over.
TEST(PopoverPanel, EachOpeningPutsTheKeyboardAtTheStart) {
    const auto buttons = [] {
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        for (const char* title : {"Keep Awake", "Auto Mode", "Settings", "History", "Quit"}) {
            auto* button = new QPushButton(QString::fromLatin1(title), content);
            button->setFocusPolicy(Qt::StrongFocus);
            column->addWidget(button);
        }
        return content;
    };
    for (const auto style : {PopoverPanel::Style::popup, PopoverPanel::Style::movable}) {
        PopoverPanel panel(style, buttons);
        const auto tab = [&] {
            QWidget* focused = QApplication::focusWidget();
            QTest::keyClick(focused != nullptr ? focused : &panel, Qt::Key_Tab);
            return QApplication::focusWidget();
        };
        const auto open = [&] {
            panel.showNear(QRect(1200, 0, 22, 22));
            QApplication::setActiveWindow(&panel);
            QApplication::processEvents();
        };
        open();
        ASSERT_TRUE(QApplication::focusWidget() == nullptr || QApplication::focusWidget() == &panel) << int(style);
        QWidget* const first = tab();
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(qobject_cast<QPushButton*>(first)->text(), QString("Keep Awake")) << int(style);
        tab();
        tab();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        ASSERT_FALSE(panel.isVisible()) << int(style);
        open();
        EXPECT_EQ(tab(), first) << int(style);
        panel.hide();
    }
}

} // namespace
} // namespace lumivale::app
