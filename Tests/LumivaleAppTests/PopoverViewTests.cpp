// The popover and setup widgets on the offscreen platform: what they cost while hidden, and that
// their controls reach the models.
#include "ViewFixture.h"

#include "LumivaleApp/HelperSetup/HelperSetupViews.h"
#include "LumivaleApp/Popover/MenuContentView.h"
#include "LumivaleApp/Popover/QuickTimer.h"
#include "LumivaleApp/Popover/ReduceMotion.h"
#include "LumivaleApp/Popover/SwitchRow.h"

#include "Support/TemporaryFolder.h"
#include "Support/TestFiles.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace lumivale::app {
namespace {

using testing::english;

// Each test starts with the models built and the helper's state read once. A test that needs
// another helper changes the gateway and refreshes again.
class PopoverView : public testing::ViewFixture {
protected:
    void SetUp() override {
        makeViews();
        refreshHelper();
    }
    // The clock is the fixture's, so main.advance() moves the countdown without real waiting, and
    // reduced motion is fixed to off so that the desktop's own setting has no say. The clock
    // captures the fixture, which therefore has to outlive the view.
    std::unique_ptr<MenuContentView> makeView() {
        return std::make_unique<MenuContentView>(*controller, *setup, texts,
                                                 MenuContentView::Environment{.defaults = defaultsStore,
                                                                              .navigation = {},
                                                                              .hasUpdater = false,
                                                                              .clock = [this] { return now(); },
                                                                              .reduceMotion = [] { return false; }});
    }
};

TEST_F(PopoverView, TicksOnlyWhileShownAndCatchesUpOnShow) {
    auto view = makeView();
    EXPECT_FALSE(view->isTicking());
    run(controller->startTimer(30));
    // Hidden: the change is noted, not drawn.
    EXPECT_FALSE(view->content().keepAwake.on);
    view->show();
    EXPECT_TRUE(view->isTicking());
    EXPECT_TRUE(view->content().keepAwake.on);
    EXPECT_EQ(view->content().header.subtitle, english().format("status.remaining", std::string("30:00")));
    // 30:00 is 1800 seconds; 61 less leaves 1739, which is 28:59. Going past a full minute checks
    // the minutes as well as the seconds.
    main.advance(61);
    view->refresh(); // what the 1 s tick does
    EXPECT_EQ(view->content().header.subtitle, english().format("status.remaining", std::string("28:59")));
    view->hide();
    EXPECT_FALSE(view->isTicking());
}

TEST_F(PopoverView, ShowsTheCountdownOfTheMomentItOpens) {
    run(controller->startTimer(30));
    auto view = makeView(); // built and read long before it opens, nothing changed since
    // Only time passes here and the model reports no change, so a view that relied on change
    // notices alone would open with the old 30:00.
    main.advance(61);
    view->show();
    EXPECT_EQ(view->content().header.subtitle, english().format("status.remaining", std::string("28:59")));
}

TEST_F(PopoverView, SwitchReachesTheController) {
    auto view = makeView();
    view->show();
    // The first switch row is Keep Awake, which the accessible name checked at the end confirms.
    auto* keepAwake = view->findChildren<SwitchRow*>().front();
    keepAwake->toggle()->click();
    // The click only starts the controller's work; runPending() carries it out, and the event loop
    // then lets the view redraw from the model before isOn() is read.
    main.runPending();
    EXPECT_TRUE(controller->isActive());
    QCoreApplication::processEvents();
    EXPECT_TRUE(keepAwake->isOn());
    EXPECT_EQ(keepAwake->toggle()->accessibleName(), QString::fromStdString(english().tr("menu.keepAwake")));
}

// The widgets Tab reaches, in the order it reaches them.
std::vector<QWidget*> tabStops(QWidget& view) {
    std::vector<QWidget*> stops;
    // The focus chain is a ring through the whole window, so the walk ends when it is back at the
    // view, and widgets outside the view are left out. Hidden and disabled widgets and those
    // without TabFocus stay in the chain although Tab passes over them, hence the other
    // conditions. The list of children would not do, as its order need not be the Tab order.
    for (QWidget* widget = view.nextInFocusChain(); widget != &view; widget = widget->nextInFocusChain())
        if (view.isAncestorOf(widget) && widget->isVisibleTo(&view) && widget->isEnabled() &&
            (widget->focusPolicy() & Qt::TabFocus))
            stops.push_back(widget);
    return stops;
}

TEST_F(PopoverView, TabGoesFromTheHeaderDownThroughTheSections) {
    auto view = makeView();
    view->show();
    // A helper offer that appears later still comes first.
    gateway->helperStatus.helperVersion = "0.9.0";
    // The view is already showing, so the offer of an update is added to a finished layout, where
    // a new button would by default join the end of the focus chain.
    refreshHelper();
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents(); // the redraw, then the new button shows
    ASSERT_TRUE(view->content().helperNotice.has_value());
    auto stops = tabStops(*view);
    ASSERT_FALSE(stops.empty());
    // The cast gives null if anything other than a helper button comes first, and the failure
    // message then names the class found there.
    auto* update = qobject_cast<HelperActionButton*>(stops.front());
    ASSERT_NE(update, nullptr) << stops.front()->metaObject()->className();
    EXPECT_EQ(update->action(), HelperSetupAction::update);
    EXPECT_EQ(stops[1], view->findChildren<SwitchRow*>().front()->toggle());

    gateway->failAll(HelperErrorCode::connectionFailed);
    // The helper now fails to answer, so the offer changes from update to install. The stops are
    // collected anew, since the earlier list describes the earlier layout.
    refreshHelper();
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    stops = tabStops(*view);
    ASSERT_FALSE(stops.empty());
    auto* install = qobject_cast<HelperActionButton*>(stops.front());
    ASSERT_NE(install, nullptr) << stops.front()->metaObject()->className();
    EXPECT_EQ(install->action(), HelperSetupAction::install);
}

// The six duration presets are one choice: one Tab stop between Keep Awake and Auto Mode, the
// arrows walk along them without picking, Space or Return picks.
TEST_F(PopoverView, TheDurationsAreOneTabStopThatTheArrowsWalk) {
    // Stored before the view is built, so the row opens with the third preset picked and not with
    // a default.
    defaults.set(quickTimerKey, 120);
    auto view = makeView();
    view->show();
    // QApplication::focusWidget() reports a widget only in the active window, and every step below
    // reads the focus through it.
    QApplication::setActiveWindow(view.get());
    const auto rows = view->findChildren<SwitchRow*>();
    auto* keepAwake = rows.at(0)->toggle();
    auto* autoMode = rows.at(1)->toggle();
    std::vector<QToolButton*> segments;
    // The footer's buttons are tool buttons too; being checkable is what tells the presets apart,
    // and the size check below guards that assumption.
    for (auto* button : view->findChildren<QToolButton*>())
        if (button->isCheckable()) segments.push_back(button);
    ASSERT_EQ(segments.size(), allQuickTimers.size());
    const auto focused = [] { return QApplication::focusWidget(); };
    const auto tabsFromKeepAwakeToAutoMode = [&] {
        keepAwake->setFocus(Qt::TabFocusReason);
        int presses = 0;
        // The limit of 20 ends the loop if Tab never arrives at Auto Mode, so a broken order fails
        // the comparison and does not hang the test.
        while (focused() != autoMode && presses < 20) {
            QTest::keyClick(focused(), Qt::Key_Tab);
            ++presses;
        }
        return presses;
    };
    // One press goes to the presets and one on to Auto Mode. With each of the six presets a stop
    // of its own it would take seven.
    EXPECT_EQ(tabsFromKeepAwakeToAutoMode(), 2);
    // The stop is the picked preset (2 h).
    keepAwake->setFocus(Qt::TabFocusReason);
    QTest::keyClick(focused(), Qt::Key_Tab);
    ASSERT_EQ(focused(), segments[2]);
    QTest::keyClick(focused(), Qt::Key_Right);
    EXPECT_EQ(focused(), segments[3]);
    // From index 3, Left twice gives 1 and Up gives 0: Up steps back along the row just as Left
    // does.
    QTest::keyClick(focused(), Qt::Key_Left);
    QTest::keyClick(focused(), Qt::Key_Left);
    QTest::keyClick(focused(), Qt::Key_Up);
    EXPECT_EQ(focused(), segments[0]);
    QTest::keyClick(focused(), Qt::Key_Left); // the row's end: the focus stays
    EXPECT_EQ(focused(), segments[0]);
    EXPECT_EQ(defaults.object(quickTimerKey), json::Value(120)) << "moving picks nothing";
    // The focus stands on index 0, whose preset is 30, so the stored 120 changes only now.
    QTest::keyClick(focused(), Qt::Key_Space);
    EXPECT_EQ(defaults.object(quickTimerKey), json::Value(30));
    EXPECT_TRUE(segments[0]->isChecked());
    // End jumps from the first preset straight to the last, index 5, which Return then picks and
    // stores as 0.
    QTest::keyClick(focused(), Qt::Key_End);
    EXPECT_EQ(focused(), segments[5]);
    QTest::keyClick(focused(), Qt::Key_Return);
    EXPECT_EQ(defaults.object(quickTimerKey), json::Value(0));
    // Still one stop, now at the last preset picked; each keeps its own accessible name.
    EXPECT_EQ(tabsFromKeepAwakeToAutoMode(), 2);
    keepAwake->setFocus(Qt::TabFocusReason);
    QTest::keyClick(focused(), Qt::Key_Tab);
    EXPECT_EQ(focused(), segments[5]);
    // Backwards the row is one stop as well: Shift+Tab leaves it for Keep Awake and does not step
    // to the preset at index 4.
    QTest::keyClick(focused(), Qt::Key_Backtab);
    EXPECT_EQ(focused(), keepAwake);
    for (auto* segment : segments) EXPECT_FALSE(segment->accessibleName().isEmpty());
}

// Return and Enter press the focused button, as Space does: a keyboard user who tabbed to a footer
// button or a switch and pressed Return saw nothing happen.
TEST_F(PopoverView, ReturnAndEnterPressTheFocusedButton) {
    int settingsShown = 0, historiesShown = 0;
    // Built by hand and not with makeView(), because this test needs navigation callbacks that
    // count. They refer to the two counters, which are declared first and so outlive the view.
    MenuContentView view(*controller, *setup, texts,
                         MenuContentView::Environment{
                             .defaults = defaultsStore,
                             .navigation = {.showSettings = [&](std::optional<SettingsTab>) { ++settingsShown; },
                                            .showHistory = [&] { ++historiesShown; }},
                             .hasUpdater = false,
                             .clock = [this] { return now(); },
                             .reduceMotion = [] { return false; }});
    view.show();
    QApplication::setActiveWindow(&view);
    // Looks up the action's title in the content and then the button with that text, so it does
    // not depend on the language or the order of the footer. It gives null if either is not found.
    const auto footerButton = [&](MenuModel::FooterAction action) -> QToolButton* {
        const auto& footer = view.content().footer;
        const auto found = std::ranges::find(footer, action, &MenuModel::FooterButton::action);
        if (found == footer.end()) return nullptr;
        for (auto* button : view.findChildren<QToolButton*>())
            if (button->text() == QString::fromStdString(found->title)) return button;
        return nullptr;
    };
    auto* history = footerButton(MenuModel::FooterAction::history);
    auto* settings = footerButton(MenuModel::FooterAction::settings);
    ASSERT_NE(history, nullptr);
    ASSERT_NE(settings, nullptr);

    history->setFocus(Qt::TabFocusReason);
    QTest::keyClick(history, Qt::Key_Return);
    EXPECT_EQ(historiesShown, 1);
    settings->setFocus(Qt::TabFocusReason);
    // The keypad's Enter is a key of its own and arrives with KeypadModifier, so a check for no
    // modifiers at all would miss it. Control, in contrast, has to keep Return from pressing.
    QTest::keyClick(settings, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(settingsShown, 1);
    QTest::keyClick(settings, Qt::Key_Return, Qt::ControlModifier); // not a press of the button
    EXPECT_EQ(settingsShown, 1);

    auto* keepAwake = view.findChildren<SwitchRow*>().front()->toggle();
    keepAwake->setFocus(Qt::TabFocusReason);
    QTest::keyClick(keepAwake, Qt::Key_Return);
    // Unlike the footer's callbacks, which have run by the time the key press returns, the switch
    // goes through the controller, whose work waits for runPending().
    main.runPending();
    EXPECT_TRUE(controller->isActive());
}

TEST(SwitchRow, ADisabledRowGreysBothItsTexts) {
    SwitchRow row;
    // The last argument is whether the row is enabled; the one before it is whether the switch is
    // on, and it stays off throughout.
    row.set("Keep Awake", "Also with the lid closed", false, false);
    const auto labels = row.findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 2);
    // Gives the colour a label would really be painted in, taking the disabled group for a
    // disabled label. Reading the active colour alone would miss that a label is greyed.
    const auto drawn = [](const QLabel* label) {
        return label->palette().color(label->isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText);
    };
    EXPECT_EQ(drawn(labels[1]), drawn(labels[0]));
    EXPECT_EQ(drawn(labels[0]), row.palette().color(QPalette::Disabled, QPalette::WindowText));
    row.set("Keep Awake", "Also with the lid closed", false, true);
    EXPECT_NE(drawn(labels[1]), drawn(labels[0])) << "enabled, the subtitle is the secondary colour";
}

TEST_F(PopoverView, UninstallAsksFirstAndEveryActionButtonWaitsForARunningAction) {
    // Ten seconds keep the repair running until main.advance(10), so the buttons can be looked at
    // in between.
    installer->runSeconds = 10;
    HelperActionButton uninstall(*setup, texts, HelperSetupAction::uninstall, false, false);
    HelperActionButton repair(*setup, texts, HelperSetupAction::repair, true, false);
    uninstall.click();
    ASSERT_NE(uninstall.confirmation(), nullptr);
    EXPECT_TRUE(installer->runs.empty());
    // Cancelling has to leave no trace: the dialog is gone, nothing ran and the phase is still the
    // initial one.
    uninstall.confirmation()->reject(); // cancel
    EXPECT_EQ(uninstall.confirmation(), nullptr);
    EXPECT_TRUE(installer->runs.empty());
    EXPECT_EQ(setup->phase(), HelperSetupModel::Phase{});

    // A repair asks nothing and starts at once.
    repair.click();
    main.runPending();
    EXPECT_TRUE(setup->phase().isRunning());
    EXPECT_FALSE(repair.isEnabled());
    // This button was not pressed. It is disabled because both buttons watch the same setup model,
    // which runs one action at a time.
    EXPECT_FALSE(uninstall.isEnabled());
    main.advance(10);
    EXPECT_TRUE(uninstall.isEnabled());
    // The list holds the repair alone, so the cancelled uninstall did not run later either.
    EXPECT_EQ(installer->runs, std::vector{HelperSetupAction::repair});
}

TEST_F(PopoverView, FailureDetailsOnlyInTheFullForm) {
    installer->outcome = PrivilegedRunOutcome::failed("could not start", "full\noutput");
    // The last argument chooses the compact form. Both widgets exist before the install fails, so
    // each has to pick up the same failure from the model, and only the full one passes on its
    // output.
    HelperSetupFeedback full(*setup, texts, false);
    HelperSetupFeedback compact(*setup, texts, true);
    EXPECT_TRUE(full.isHidden()) << "idle without approval takes no room";
    run(setup->perform(HelperSetupAction::install));
    EXPECT_EQ(full.content().detail, "full\noutput");
    EXPECT_EQ(compact.content().detail, std::nullopt);
}

TEST_F(PopoverView, FeedbackShowsTheApprovalPromptAndItsDetailsWhenTheyAreWanted) {
    // Set before the widget is built, so the prompt has to be there from the start, with no action
    // running, and in the compact form too.
    installer->approval = true;
    HelperSetupFeedback waiting(*setup, texts, true);
    waiting.show();
    auto* prompt = waiting.findChild<HelperApprovalPrompt*>();
    ASSERT_NE(prompt, nullptr);
    EXPECT_TRUE(prompt->isVisible());

    // Approval is switched off again so that the second widget shows a plain failure with details
    // and no prompt.
    installer->approval = false;
    installer->outcome = PrivilegedRunOutcome::failed("could not start", "full\noutput");
    HelperSetupFeedback feedback(*setup, texts, false);
    run(setup->perform(HelperSetupAction::install));
    feedback.show();
    auto* toggle = feedback.findChild<QToolButton*>();
    ASSERT_NE(toggle, nullptr);
    toggle->click();
    auto* details = feedback.findChild<QPlainTextEdit*>();
    ASSERT_NE(details, nullptr);
    EXPECT_TRUE(details->isVisible());
    EXPECT_EQ(details->toPlainText(), QString("full\noutput"));
    // Collected while the details are open, since tabStops() leaves out hidden widgets.
    const auto stops = tabStops(feedback);
    const auto atToggle = std::find(stops.begin(), stops.end(), toggle);
    // Checks both that the toggle is among the stops and that another follows it, because the next
    // line reads the element after it.
    ASSERT_TRUE(atToggle != stops.end() && atToggle + 1 != stops.end());
    EXPECT_EQ(atToggle[1], details) << "Tab goes from the toggle to the details";
    toggle->click();
    EXPECT_FALSE(details->isVisible());
}

TEST(ReduceMotion, ReadsTheGtkAnimationSetting) {
    // The samples cover spaces round the equals sign, both spellings of off (false and 0) and a
    // last line without a newline. The key counts only under [Settings], and an empty file leaves
    // animations on.
    EXPECT_TRUE(gtkSettingsDisableAnimations("[Settings]\ngtk-theme-name=Adwaita\ngtk-enable-animations = false\n"));
    EXPECT_TRUE(gtkSettingsDisableAnimations("[Settings]\ngtk-enable-animations=0"));
    EXPECT_FALSE(gtkSettingsDisableAnimations("[Settings]\ngtk-enable-animations=true\n"));
    EXPECT_FALSE(gtkSettingsDisableAnimations("[Other]\ngtk-enable-animations=false\n"));
    EXPECT_FALSE(gtkSettingsDisableAnimations(""));
}

TEST(ReduceMotion, AGtkSettingsFileThatIsAFIFOIsNotWaitedFor) {
    // The setting belongs to the whole application, so it is remembered here and put back at the
    // end for the tests that follow.
    const bool effects = QApplication::isEffectEnabled(Qt::UI_General);
    QApplication::setEffectEnabled(Qt::UI_General, true); // else the file is never read
    lumivale::testing::TemporaryFolder config;
    const auto settings = config / "gtk-3.0/settings.ini";
    lumivale::testing::writeFile(settings, "[Settings]\ngtk-enable-animations=false\n");
    // The ordinary file comes first to prove that this path is read. Otherwise the false expected
    // from the FIFO could just as well mean that the file was looked for elsewhere.
    EXPECT_TRUE(systemReducesMotion(config.path()));

    // mkfifo() fails if the path already exists, so the ordinary file has to go first.
    std::filesystem::remove(settings);
    // A plain blocking open of a FIFO for reading waits until some process opens it for writing,
    // and here none does on its own.
    ASSERT_EQ(::mkfifo(settings.c_str(), 0600), 0);
    // Starts as true so that the false expected below can only have come from the call itself,
    // which treats the FIFO as if there were no setting.
    bool reduces = true;
    EXPECT_TRUE(
        lumivale::testing::returnsWithoutWaitingOn(settings, [&] { reduces = systemReducesMotion(config.path()); }));
    EXPECT_FALSE(reduces);
    QApplication::setEffectEnabled(Qt::UI_General, effects);
}

} // namespace
} // namespace lumivale::app
