/*
 * Drives the window manager with plain labels in place of the real views and checks which windows
 * it builds, reuses, sizes and hides. The fixture supplies a builder for each kind of window and
 * counts the calls of most of them, which tells a window shown again from content built anew. A
 * test makes the manager, sends it show requests and looks the windows up by key; an unchanged
 * pointer means the same window. A QApplication has to exist before the first request creates a
 * widget.
 */
#include "LumivaleApp/Windows/WindowManager.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace lumivale::app {
namespace {

// The builders capture this fixture, so it has to outlive the manager; the tests keep the manager
// as a local variable for that reason.
struct WindowManagerFixture : ::testing::Test {
    int settingsBuilt = 0, onboardingBuilt = 0, historyBuilt = 0;
    // Read when a window is requested, not when the manager is made. While it is set, the settings
    // and onboarding builders return null and count nothing.
    bool modelsGone = false;
    // The callback from the latest onboarding build; a test calls it to act as the user finishing.
    std::function<void()> onboardingDone;
    QLabel* preview = nullptr;
    // Replaces the default history label when set, for tests that need real controls in the
    // window.
    std::function<QWidget*()> historyContent;

    WindowManager make() {
        return WindowManager({
            .settings = [this](SettingsRouter&) -> QWidget* {
                if (modelsGone) return nullptr;
                ++settingsBuilt;
                return new QLabel("settings");
            },
            .onboarding = [this](std::function<void()> done) -> QWidget* {
                if (modelsGone) return nullptr;
                ++onboardingBuilt;
                onboardingDone = std::move(done);
                return new QLabel("welcome");
            },
            .history = [this]() -> QWidget* {
                ++historyBuilt;
                return historyContent ? historyContent() : new QLabel("history");
            },
            .menuPreview = [this]() -> QWidget* { return preview = new QLabel("preview"); },
            .text = [](const char* key) { return QString("T:") + key; },
        });
    }
};

TEST_F(WindowManagerFixture, SettingsIsOneWindowWhoseTabFollowsEachRequest) {
    auto windows = make();
    windows.showSettings(SettingsTab::safety);
    QWidget* first = windows.window("settings");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(windows.settingsRouter().tab(), SettingsTab::safety);
    // The "T:" prefix shows that the title went through the text lookup.
    EXPECT_EQ(first->windowTitle(), "T:settings.title");
    windows.showSettings(SettingsTab::helper);
    EXPECT_EQ(windows.window("settings"), first);
    EXPECT_EQ(windows.settingsRouter().tab(), SettingsTab::helper);
    windows.showSettings(); // no tab keeps the current one
    EXPECT_EQ(windows.settingsRouter().tab(), SettingsTab::helper);
    // Three requests, one build: later ones only move the tab.
    EXPECT_EQ(settingsBuilt, 1);
    EXPECT_EQ(first->size(), QSize(560, 520));
}

TEST_F(WindowManagerFixture, AClosedWindowIsKeptAndShownAgain) {
    auto windows = make();
    windows.showHistory();
    QWidget* history = windows.window("history");
    // Closing must hide the window without deleting it, or the pointer used on the next lines
    // would dangle.
    history->close();
    EXPECT_FALSE(history->isVisible());
    windows.showHistory();
    EXPECT_EQ(windows.window("history"), history);
    EXPECT_TRUE(history->isVisible());
    EXPECT_EQ(historyBuilt, 1);
    windows.showMenuPreview();
    // This title has no "T:" prefix, so it is not looked up.
    EXPECT_EQ(windows.window("menuPreview")->windowTitle(), "Lumivale");
}

// Each window carries the application's icon for the window manager's title bar and switcher
// (xfwm4 and KWin read only the window's own icon): without one they showed a generic symbol.
TEST_F(WindowManagerFixture, EveryWindowCarriesTheApplicationsIcon) {
    auto windows = make();
    windows.showSettings();
    windows.showOnboarding();
    windows.showHistory();
    windows.showMenuPreview();
    for (const char* key : {"settings", "onboarding", "history", "menuPreview"}) {
        const QImage icon = windows.window(key)->windowIcon().pixmap(32, 32).toImage();
        ASSERT_FALSE(icon.isNull()) << key;
        int drawn = 0;
        // An icon can be non-null and still blank, so the mostly opaque pixels are counted: more
        // than 256 of the 1024 in a 32 by 32 image are required.
        for (int y = 0; y < icon.height(); ++y)
            for (int x = 0; x < icon.width(); ++x) drawn += qAlpha(icon.pixel(x, y)) > 128;
        EXPECT_GT(drawn, 32 * 32 / 4) << key;
    }
}

// Return presses the focused button of a window, as Space does; a field keeps its own Return.
TEST_F(WindowManagerFixture, ReturnPressesTheFocusedButtonOfAWindow) {
    // Both pointers stay null until showHistory runs the builder below.
    QPushButton* button = nullptr;
    QLineEdit* field = nullptr;
    int pressed = 0;
    historyContent = [&] {
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->addWidget(field = new QLineEdit(content));
        column->addWidget(button = new QPushButton("Clear", content));
        QObject::connect(button, &QPushButton::clicked, [&] { ++pressed; });
        return content;
    };
    auto windows = make();
    windows.showHistory();
    // Keyboard focus takes effect only in the active window; without this, setFocus would merely
    // be remembered.
    QApplication::setActiveWindow(windows.window("history"));
    button->setFocus(Qt::TabFocusReason);
    // Outside a dialog a QPushButton does not react to Return by default, so this click has to
    // come from the window's own handling.
    QTest::keyClick(button, Qt::Key_Return);
    EXPECT_EQ(pressed, 1);
    field->setFocus(Qt::TabFocusReason);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(pressed, 1);
}

TEST_F(WindowManagerFixture, ThePreviewKeepsThePopoverAtItsOwnSizeAndGrowsWithIt) {
    auto windows = make();
    windows.showMenuPreview();
    QWidget* window = windows.window("menuPreview");
    // Layout and resize requests are posted events, so sizes are settled only after they have been
    // processed.
    QApplication::processEvents();
    EXPECT_EQ(window->size(), QSize(340, 520));
    EXPECT_EQ(preview->size(), preview->sizeHint()) << "not stretched over the window";
    // 700 exceeds the window's 520, so the window has to grow; the width stays at 340.
    preview->setMinimumSize(340, 700); // a popover that gained rows
    QApplication::processEvents();
    EXPECT_EQ(window->size(), QSize(340, 700));
    EXPECT_EQ(preview->height(), 700);
}

TEST_F(WindowManagerFixture, OnboardingStartsOverEachTimeAndItsDoneCallbackIsHarmlessWhenClosed) {
    auto windows = make();
    windows.showOnboarding();
    QWidget* onboarding = windows.window("onboarding");
    windows.showOnboarding();
    EXPECT_EQ(windows.window("onboarding"), onboarding);
    // Unlike history, a second request builds the content again while the window itself stays the
    // same.
    EXPECT_EQ(onboardingBuilt, 2);
    onboardingDone();
    EXPECT_FALSE(onboarding->isVisible());
    onboardingDone(); // closing a closed window
    EXPECT_FALSE(onboarding->isVisible());
}

TEST_F(WindowManagerFixture, RequestsWhileTheModelsAreGoneDoNothing) {
    modelsGone = true;
    auto windows = make();
    windows.showSettings(SettingsTab::about);
    windows.showOnboarding();
    // A null builder result must leave no empty window behind under the key.
    EXPECT_EQ(windows.window("settings"), nullptr);
    EXPECT_EQ(windows.window("onboarding"), nullptr);
}

// Matching is exact, including case, and the stored name can differ from the enumerator: "auto"
// stands for automatic.
TEST(SettingsTab, StoredNamesMapToTabsAndAnythingElseToNone) {
    EXPECT_EQ(settingsTabNamed("safety"), SettingsTab::safety);
    EXPECT_EQ(settingsTabNamed("auto"), SettingsTab::automatic);
    EXPECT_FALSE(settingsTabNamed("Safety"));
    EXPECT_FALSE(settingsTabNamed(""));
}

} // namespace
} // namespace lumivale::app
