// The settings window and history window widgets on the offscreen platform: the bindings between
// controls, the router and the controller, and the confirmation before clearing the history.
#include "DesktopPalettes.h"
#include "LumivaleApp/History/HistoryView.h"
#include "LumivaleApp/Settings/AutoModeSettings.h"
#include "LumivaleApp/Settings/GeneralSettings.h"
#include "LumivaleApp/Settings/SafetySettings.h"
#include "LumivaleApp/Settings/SettingsView.h"
#include "LumivaleApp/Views/Contrast.h"
#include "LumivaleApp/Views/SchemePalette.h"
#include "LumivaleController/Testing/EnglishText.h"
#include "LumivaleControllerTests/ControllerFixture.h"
#include "Platform/Timers/PollEventLoop.h"
#include "Platform/UserDefaults/InMemoryUserDefaults.h"
#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QDeadlineTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QTableWidget>
#include <QTest>
#include <QThread>
#include <QToolButton>

#include <filesystem>
#include <fstream>

namespace lumivale::app {
namespace {

// Base of the widget tests: a controller on virtual time and a temporary home folder. Widgets get
// the same controller the tests edit, so a change can be made from either side and checked on the
// other.
class SettingsViewTest : public doubles::ControllerFixture {
protected:
    void SetUp() override { make(); }
    lumivale::testing::TemporaryFolder home;
    // Collects what the settings window needs. The autostart entry and the command line link point
    // into the temporary home, so a test leaves the real ones alone, and timers and clock come
    // from the fixture. Each call makes new, empty user defaults; without a helper factory that
    // input stays empty.
    SettingsViewInputs inputs(std::function<QWidget*()> helperTab = nullptr) {
        return {.controller = *controller,
                .text = doubles::englishText(),
                .timers = main,
                .clock = [this] { return now(); },
                .defaults = std::make_shared<defaults::InMemoryUserDefaults>(),
                .launchAtLogin = LaunchAtLogin(home / "autostart", "/usr/bin/lumivale-app", "Lumivale", "x.desktop"),
                .link = CLILink{home.path(), std::nullopt},
                .shell = "/bin/sh",
                .helperTab = std::move(helperTab)};
    }
};

TEST_F(SettingsViewTest, TabsAreInOrderAndTheSelectionFollowsTheRouterBothWays) {
    SettingsRouter router;
    router.setTab(SettingsTab::about);
    QWidget* helper = nullptr;
    // The factory keeps the pointer it hands over, so the test can check below that the page is
    // this very widget.
    SettingsView view(router, inputs([&] { return helper = new QLabel("helper tab"); }));
    ASSERT_EQ(view.tabCount(), 5);
    QStringList labels;
    for (int i = 0; i < view.tabCount(); ++i) labels << view.tabText(i);
    EXPECT_EQ(labels, (QStringList{QString::fromStdString(doubles::englishText().tr("settings.tab.general")),
                                   QString::fromStdString(doubles::englishText().tr("settings.tab.safety")),
                                   QString::fromStdString(doubles::englishText().tr("settings.tab.auto")),
                                   QString::fromStdString(doubles::englishText().tr("settings.tab.helper")),
                                   QString::fromStdString(doubles::englishText().tr("settings.tab.about"))}));
    EXPECT_EQ(view.currentIndex(), 4); // the tab selected before the window was made
    EXPECT_EQ(view.page(SettingsTab::helper), helper);

    // Counting starts at the about tab: selecting index 1 gives the first notice, the router's
    // move to the helper the second, and asking for the helper again none. A view that echoed the
    // router's change back as a new one would raise the count.
    int notices = 0;
    QObject::connect(&router, &SettingsRouter::tabChanged, [&] { ++notices; });
    view.selectIndex(1);
    EXPECT_EQ(router.tab(), SettingsTab::safety);
    EXPECT_EQ(view.currentIndex(), 1);
    router.setTab(SettingsTab::helper);
    EXPECT_EQ(view.currentIndex(), 3);
    router.setTab(SettingsTab::helper);
    EXPECT_EQ(notices, 2);
}

// A screen reader chooses a tab by the toggle action of its checkable button, which clicks nothing:
// the page and the router follow it as they follow a click.
TEST_F(SettingsViewTest, ATabToggledByAnAssistiveToolShowsItsPage) {
    SettingsRouter router;
    SettingsView view(router, inputs());
    // The window must hold no other tool buttons, and they are expected in tab order, which makes
    // index 2 the automatic tab.
    const auto buttons = view.findChildren<QToolButton*>();
    ASSERT_EQ(buttons.size(), 5);
    QAccessibleInterface* button = QAccessible::queryAccessibleInterface(buttons[2]);
    ASSERT_NE(button, nullptr);
    // The action has to be on offer first, so that a failure tells a missing toggle from a toggle
    // that changes no page.
    ASSERT_TRUE(button->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    button->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(buttons[2]->isChecked());
    EXPECT_EQ(view.currentIndex(), 2);
    EXPECT_EQ(router.tab(), SettingsTab::automatic);
}

TEST_F(SettingsViewTest, SlidersWriteThroughAndTheWarningFollowsBothFloors) {
    SafetySettings tab(*controller, doubles::englishText());
    tab.show();
    // isHidden() tells whether the label itself was hidden, which is what the tab controls,
    // regardless of what its parents show.
    EXPECT_TRUE(tab.aboveFloorWarning()->isHidden());
    // 20 meets the default battery floor of 20, so moving one slider is enough to bring the
    // warning up.
    tab.emergencySlider()->setValue(20);
    EXPECT_EQ(controller->settings().emergencyFloorPercent, 20);
    EXPECT_FALSE(tab.aboveFloorWarning()->isHidden());                         // equality counts
    // An edit that does not come from this tab must move the slider and check the warning again:
    // 20 against 30 hides it.
    controller->editSettings([](Settings& s) { s.batteryFloorPercent = 30; }); // changed elsewhere
    EXPECT_EQ(tab.batterySlider()->value(), 30);
    EXPECT_TRUE(tab.aboveFloorWarning()->isHidden());
    // The slider cuts 200 down to its maximum before it reports a value, so the controller
    // receives 80.
    tab.batterySlider()->setValue(200); // the slider's range holds it
    EXPECT_EQ(controller->settings().batteryFloorPercent, 80);
}

TEST_F(SettingsViewTest, TypingANameAndPressingReturnAddsItOnce) {
    controller->editSettings([](Settings& s) { s.autoModeProcesses = {"make"}; });
    AutoModeSettings tab(*controller, doubles::englishText(), [this] { return now(); });
    tab.show();
    tab.nameField()->setText("   ");
    EXPECT_FALSE(tab.addButton()->isEnabled());
    // The disabled button does not stop the Return key, so this path needs the same check for
    // blank text. The text stays, as nothing was added.
    emit tab.nameField()->returnPressed();
    EXPECT_EQ(tab.nameField()->text(), "   ");
    tab.nameField()->setText("  Claude ");
    EXPECT_TRUE(tab.addButton()->isEnabled());
    emit tab.nameField()->returnPressed();
    EXPECT_EQ(controller->settings().autoModeProcesses, (std::vector<std::string>{"make", "claude"}));
    EXPECT_EQ(tab.nameField()->text(), "");
    ASSERT_EQ(tab.list()->count(), 2);
    // Adding a name selects nothing, so there is no row to remove yet.
    EXPECT_FALSE(tab.removeButton()->isEnabled());
    tab.list()->setCurrentRow(0);
    EXPECT_TRUE(tab.removeButton()->isEnabled());
    // Row 0 is "make". Once it is gone the selection is gone too, and the button must not stay
    // enabled for the row that moved up.
    tab.removeButton()->click();
    EXPECT_EQ(controller->settings().autoModeProcesses, (std::vector<std::string>{"claude"}));
    EXPECT_FALSE(tab.removeButton()->isEnabled());
}

// The selected watched program reads on the selection's fill in the dark palettes whose highlight its
// texts would not read on (white on a light blue), and the selection takes its colours along when it
// moves; the other rows keep the list's own.
TEST_F(SettingsViewTest, TheSelectedWatchedProgramReadsOnTheSelection) {
    controller->editSettings([](Settings& s) { s.autoModeProcesses = {"make", "cargo"}; });
    const QPalette light = QApplication::palette();
    for (const auto& [name, palette] : {std::pair{"GNOME dark", gnomeDarkPalette()},
                                        std::pair{"Breeze Dark", testing::paletteOf(testing::breezeDark, light)}}) {
        // The window lives for one palette only and owns the tab as its child, so each palette
        // starts with newly built rows.
        QWidget window;
        window.setPalette(palette);
        auto* tab = new AutoModeSettings(
            *controller, doubles::englishText(), [this] { return now(); }, &window);
        window.show();
        // Reads the colour through the label's own foreground role, so it finds what is painted
        // whether the tab changed the role or the palette.
        const auto textOn = [&](int row) {
            const auto* label = tab->list()->itemWidget(tab->list()->item(row))->findChild<QLabel*>();
            return label->palette().color(label->foregroundRole());
        };
        for (const int selected : {0, 1}) {
            tab->list()->setCurrentRow(selected);
            // Lets queued palette and selection changes arrive before the colours are read.
            QApplication::processEvents();
            const QPalette list = tab->list()->palette();
            // 4.5 to 1 is the least contrast WCAG level AA asks for normal text.
            EXPECT_GE(contrastRatio(textOn(selected), list.color(QPalette::Active, QPalette::Highlight)), 4.5)
                << name << ", row " << selected;
            EXPECT_GE(contrastRatio(textOn(selected), list.color(QPalette::Inactive, QPalette::Highlight)), 4.5)
                << name << ", row " << selected << " while the window is inactive";
            // With two rows, 1 - selected is the other one. In the second round this is row 0,
            // which was selected before and must have got the list's colour back.
            EXPECT_EQ(textOn(1 - selected), list.color(QPalette::WindowText)) << name << ", row " << 1 - selected;
        }
    }
}

// A finished hold of 60 seconds that begins the given number of seconds after a fixed base.
// hold(0) covers 0 to 60 and hold(100) covers 100 to 160, so the two neither overlap nor share a
// start.
SessionLogEntry hold(double start) {
    return {Date{1767225600 + start},
            Date{1767225600 + start + 60},
            SessionModeKind::manual,
            SessionEndReason::userStopped(),
            50,
            ThermalLevel::nominal};
}

TEST_F(SettingsViewTest, ClearingTheHistoryAsksFirstAndCancellingKeepsIt) {
    logStore->stored.append(hold(0));
    logStore->stored.append(hold(100));
    // The controller from SetUp was built before the store had entries, so it is made again to
    // load them. The view comes after, as it refers to the controller that is current now.
    make();
    HistoryView view(*controller, doubles::englishText());
    view.show();
    EXPECT_FALSE(view.showsPlaceholder());
    EXPECT_EQ(view.table()->rowCount(), 2);
    EXPECT_TRUE(view.clearButton()->isEnabled());

    view.clearButton()->click();
    ASSERT_NE(view.confirmation(), nullptr); // opened without waiting for the answer
    view.confirmation()->reject();
    // Lets the closing of the dialog finish before the log is checked and the button is clicked
    // again.
    QApplication::processEvents();
    EXPECT_EQ(controller->log().entries().size(), 2u);

    view.clearButton()->click();
    ASSERT_NE(view.confirmation(), nullptr);
    // The button is found by its role, so the test does not depend on its label or on the order in
    // which the platform lays the buttons out.
    for (auto* button : view.confirmation()->buttons())
        if (view.confirmation()->buttonRole(button) == QMessageBox::DestructiveRole) button->click();
    QApplication::processEvents();
    EXPECT_TRUE(controller->log().entries().empty());
    // The stored log has to be emptied along with the one in memory, otherwise the entries would
    // be back at the next start.
    EXPECT_TRUE(logStore->stored.entries().empty());
    EXPECT_TRUE(view.showsPlaceholder());
    EXPECT_FALSE(view.clearButton()->isEnabled());
    EXPECT_EQ(view.countLabel()->text().toStdString(), doubles::englishText().format("history.count", std::int64_t(0)));
}

TEST_F(SettingsViewTest, AHoldThatEndsWhileTheWindowIsOpenBecomesTheTopRow) {
    HistoryView view(*controller, doubles::englishText());
    EXPECT_TRUE(view.showsPlaceholder());
    // A hold without an end time, so it is the stop two virtual minutes later that ends it and
    // gives the reason checked in the row.
    run(controller->startTimer(std::nullopt));
    main.advance(120);
    run(controller->stop());
    ASSERT_EQ(view.table()->rowCount(), 1);
    EXPECT_EQ(view.table()->item(0, 3)->text().toStdString(),
              doubles::englishText().endReason(SessionEndReason::userStopped()));
}

// A keyboard user reads the rows: the Tab reaches the table, the arrows go from row to row, and the
// next Tab leaves the table for the footer's button instead of walking its cells.
TEST_F(SettingsViewTest, TheKeyboardReachesTheHistorysRows) {
    logStore->stored.append(hold(0));
    logStore->stored.append(hold(100));
    make();
    HistoryView view(*controller, doubles::englishText());
    view.show();
    // Keyboard focus belongs to the active window; without this step focusWidget() would have
    // nothing to report for the view.
    QApplication::setActiveWindow(&view);
    view.setFocus(Qt::OtherFocusReason);
    QTest::keyClick(&view, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), view.table());
    // With two rows the second press ends on row 1, whether the table came into focus with no
    // current row or with the first one.
    QTest::keyClick(view.table(), Qt::Key_Down);
    QTest::keyClick(view.table(), Qt::Key_Down);
    EXPECT_EQ(view.table()->currentRow(), 1);
    // The empty index is the root of the table's model, the parent of its rows. The whole row has
    // to be selected, not just the current cell.
    EXPECT_TRUE(view.table()->selectionModel()->isRowSelected(1, {}));
    QTest::keyClick(view.table(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), view.clearButton());
}

// The highlighted row reads in the light highlight Qt gives GNOME (white on a light blue, 3.1:1) and in
// one that arrives while the window is open.
TEST_F(SettingsViewTest, TheHighlightedHistoryRowReads) {
    logStore->stored.append(hold(0));
    make();
    HistoryView view(*controller, doubles::englishText());
    view.show();
    // Handles pending events first, then takes a new copy of the table's palette, because a copy
    // taken earlier would not show the colours the view sets in answer to a change.
    const auto expectReadable = [&](const char* palette) {
        QApplication::processEvents();
        const QPalette rows = view.table()->palette();
        EXPECT_GE(contrastRatio(rows.color(QPalette::Active, QPalette::HighlightedText),
                                rows.color(QPalette::Active, QPalette::Highlight)),
                  4.5)
            << palette;
    };
    QPalette light = QApplication::palette();
    // White on this blue stays under 4.5 to 1, so the check passes only if the view adjusts the
    // colours of its rows.
    light.setColor(QPalette::Highlight, QColor(0x30, 0x8c, 0xc6));
    light.setColor(QPalette::HighlightedText, Qt::white);
    view.setPalette(light);
    expectReadable("light");
    // This blue is lighter still, and white on it reaches only about 2.7 to 1. The view is already
    // open, so it has to work its colours out again when the palette changes and not just once at
    // the start.
    light.setColor(QPalette::Highlight, QColor(0x62, 0xa0, 0xea));
    view.setPalette(light);
    expectReadable("a lighter one arriving");
}

TEST_F(SettingsViewTest, EachHistoryColumnKeepsItsOwnMinimumWidth) {
    HistoryView view(*controller, doubles::englishText());
    auto* header = view.table()->horizontalHeader();
    // In column order. QHeaderView knows a single minimum for all its sections, so differing ones
    // have to be enforced by the view whenever a section is resized.
    const int minimums[] = {170, 70, 60, 180, 70, 80};
    for (int column = 0; column < 6; ++column) {
        // 10 lies below all six limits, so each column must come to rest at its own number and not
        // at the width asked for.
        header->resizeSection(column, 10);
        EXPECT_EQ(header->sectionSize(column), minimums[column]) << column;
    }
}

TEST_F(SettingsViewTest, TheURLSchemeLinesStandApartAndCopyAsTwoLines) {
    SettingsRouter router;
    SettingsView view(router, inputs());
    // The label has no accessor, so it is found by its text among all the labels of the window.
    QLabel* scheme = nullptr;
    for (auto* label : view.findChildren<QLabel*>())
        if (label->text().contains("lumivale://on")) scheme = label;
    ASSERT_NE(scheme, nullptr);
    // Two lines and 4 pixels between them.
    EXPECT_GE(scheme->sizeHint().height(), 2 * scheme->fontMetrics().height() + 4);
    const std::string lines =
        "lumivale://on   lumivale://off   lumivale://toggle\nlumivale://timer?minutes=60   lumivale://auto";
    // The selection counts characters. The lines are plain ASCII, so the byte length of the string
    // is the right count, and the line break takes one position.
    scheme->setSelection(0, int(lines.size()));
    // Qt may hand back a break inside selected text as a Unicode line separator; it is turned into
    // a newline so that both spellings compare equal.
    EXPECT_EQ(scheme->selectedText().replace(QChar::LineSeparator, '\n').toStdString(), lines);
}

// The login shell runs as a child watched on the loop of the section's thread; the hint then shows
// for a link outside the search path it reports.
TEST_F(SettingsViewTest, TheLoginShellsSearchPathComesBackOnTheSectionsLoop) {
    const auto tool = home / "app/bin/lumivale";
    std::filesystem::create_directories(tool.parent_path());
    std::ofstream(tool) << "#!/bin/sh\n";
    std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
    // The link is installed before the section exists, so the section starts out linked and only
    // the unknown search path holds the hint back. The empty callback shows that install() works
    // without anyone to notify.
    CommandLineModel model(CLILink{home.path(), tool.string()}, "/bin/sh", {}, doubles::englishText());
    model.install();
    // The shell is a real child process, which virtual time cannot move forward, so it is watched
    // on a real loop while the section's other timers stay on the fixture's. The loop comes first
    // because the runner refers to it and must be destroyed before it.
    timers::PollEventLoop loop;
    ChildRunner children(loop);
    // The model is moved into the section, so from here on it is read through section.model().
    CommandLineSection section(std::move(model), main, &children);
    section.show();
    EXPECT_EQ(section.model().pathHint(), std::nullopt) << "the search path is not read yet";

    // Runs the loop until no child is left, so the wait ends with the shell and not after a
    // guessed time. The temporary home's link folder is not on the path the shell reports, and the
    // hint appears.
    loop.runUntil([&] { return children.running() == 0; });
    EXPECT_EQ(section.model().pathHint(), CLILink::pathHint("/bin/sh"));
}

} // namespace
} // namespace lumivale::app
