// Every view walked through its states, in English and in Czech, in the light palette and in the
// colour schemes of the desktops (light and dark), on the offscreen platform: no text may be cut,
// drawn over another or stand out by less than 4.5:1 from what is behind it, no symbol or control
// by less than 3:1, and no window may be smaller than its content. The popover changes its
// sections while it is open, as it does when the battery runs down during a session.
// From each window's opening, the Tab goes round its controls as they are read, each showing it.
#include "ControlEdgeCheck.h"
#include "DesktopPalettes.h"
#include "LayoutCheck.h"
#include "LumivaleCore/Version.h"
#include "SymbolContrastCheck.h"
#include "TextContrastCheck.h"
#include "ViewFixture.h"

#include "LumivaleApp/HelperSetup/HelperSettings.h"
#include "LumivaleApp/History/HistoryView.h"
#include "LumivaleApp/Onboarding/OnboardingView.h"
#include "LumivaleApp/Popover/MenuContentView.h"
#include "LumivaleApp/Settings/SettingsTabs.h"
#include "LumivaleApp/Settings/SettingsView.h"
#include "LumivaleApp/Tray/PopoverPanel.h"
#include "LumivaleApp/URLIntake/URLConfirmationDialog.h"
#include "LumivaleApp/Views/SchemePalette.h"
#include "LumivaleApp/Windows/WindowManager.h"
#include "LumivaleController/L10n/EmbeddedCatalogs.h"
#include "LumivaleController/Testing/AppControllerProbe.h"
#include "Support/TemporaryFolder.h"

#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <cstdlib>

namespace lumivale::app {
namespace {

// Settles the window and runs the four checks on it, each with its own message. As a macro it
// reports the line of the state that failed, and the test goes on to its next state. The window
// expression is evaluated once per check, so it must have no side effects.
#define EXPECT_LAID_OUT(window, state)                                                                                 \
    do {                                                                                                               \
        testing::settleLayouts();                                                                                      \
        const auto faults = testing::layoutFaults(window);                                                             \
        EXPECT_TRUE(faults.empty()) << (state) << ":" << testing::listed(faults);                                      \
        const auto unreadable = testing::textContrastFaults(window);                                                   \
        EXPECT_TRUE(unreadable.empty()) << (state) << ", texts that do not read:" << testing::listed(unreadable);      \
        const auto unseen = testing::symbolContrastFaults(window);                                                     \
        EXPECT_TRUE(unseen.empty()) << (state) << ", symbols that do not stand out:" << testing::listed(unseen);       \
        const auto faint = testing::controlEdgeFaults(window);                                                         \
        EXPECT_TRUE(faint.empty()) << (state) << ", controls that do not stand out:" << testing::listed(faint);        \
    } while (false)

// A language and the desktop's colour scheme (none: the platform's light default).
struct Look {
    // Also chooses the region in SetUp, and is the first part of the test's name.
    const char* language;
    // Not owned. With null no palette is installed, and the name says "light".
    const testing::ColourScheme* scheme;
};

// Builds the views for one look. What they show is steered through the fixture's fakes: a test
// changes a reading, a hook state or the helper's answers, and then tells the controller or the
// setup to look again, with a tick or a refresh, before it checks a window.
class Layout : public testing::ViewFixture, public ::testing::WithParamInterface<Look> {
protected:
    // Takes the place of the home folder for the autostart entry and the command link that the
    // settings show.
    lumivale::testing::TemporaryFolder home;
    // Keeps the scheme's palette in force for as long as it is held.
    std::optional<testing::ApplicationPalette> palette;

    void SetUp() override {
        const std::string language = GetParam().language;
        // The palette comes before any view, so the views are built in its colours; the switch
        // while they are open has its own test below.
        if (const auto* scheme = GetParam().scheme)
            palette.emplace(testing::paletteOf(*scheme, QApplication::palette()));
        // The texts and the readings are set before makeViews, and the tick at the end lets the
        // controller take up the readings.
        texts = Localizer(language, language == "cs" ? "cs_CZ" : "en_US", embeddedStringCatalog(language), "UTC");
        snapshots->reading.batteryPercent = 76;
        snapshots->reading.isOnAC = false;
        snapshots->reading.lidClosed = false;
        makeViews();
        refreshHelper();
        run(controller->tick());
    }
    // The windows go first, because their views refer to the controller, the setup and the texts
    // of the fixture. The palette goes last, when those windows are no longer there to be
    // recoloured.
    void TearDown() override {
        windows.reset();
        testing::ViewFixture::TearDown();
        palette.reset();
    }

    // Makes a new view at each call, for the popover panels as for the menu preview. Motion is
    // reduced so that a check does not measure a section halfway through an animation.
    QWidget* popoverContent() {
        return new MenuContentView(*controller, *setup, texts,
                                   MenuContentView::Environment{.defaults = defaultsStore,
                                                                .navigation = {},
                                                                .hasUpdater = false, // as every build is
                                                                .clock = [this] { return now(); },
                                                                .reduceMotion = [] { return true; }});
    }

    std::unique_ptr<WindowManager> windows;
    // The contents are functions that the manager calls to build a window's view, so they see the
    // fixture as it is at that time. A second call replaces the manager and its windows, which
    // gives views built anew.
    void makeWindows() {
        windows = std::make_unique<WindowManager>(WindowManager::Contents{
            .settings = [this](SettingsRouter& router) -> QWidget* {
                return new SettingsView(
                    router, {.controller = *controller,
                             .text = texts,
                             .timers = main,
                             .clock = [this] { return now(); },
                             .defaults = defaultsStore,
                             .launchAtLogin =
                                 LaunchAtLogin(home / "autostart", "/usr/bin/lumivale-app", "Lumivale", "x.desktop"),
                             .link = CLILink{home.path(), std::nullopt},
                             .shell = "/bin/sh",
                             .helperTab = [this]() -> QWidget* {
                                 return new HelperSettings(*controller, *setup, texts,
                                                           {.showOnboarding = {},
                                                            .defaults = &defaults,
                                                            .timers = main,
                                                            .installCommand = "sudo /opt/x/install /opt/x/helper"});
                             }});
            },
            .onboarding = [this](std::function<void()> done) -> QWidget* {
                return new OnboardingView(*controller, *setup, texts,
                                          {.launchAtLogin = nullptr, .defaults = &defaults, .onDone = std::move(done)});
            },
            .history = [this]() -> QWidget* { return new HistoryView(*controller, texts); },
            .menuPreview = [this]() -> QWidget* { return popoverContent(); },
            .text = [this](const char* key) { return QString::fromStdString(texts.tr(key)); },
        });
    }

    // Fills the lists that depend on agents and processes: five agent sessions, two running
    // processes and three watched ones, of which claude is not among the running.
    void agentsAtWork() {
        AgentActivityBook book;
        const char* folders[] = {"lumivale-with-a-rather-long-folder-name", "notes", "web", "api", "docs"};
        // Sessions 0 and 1 are working and 2 to 4 idle, with claude on the even numbers and codex
        // on the odd ones. Their last events lie 30, 60, 90, 120 and 150 seconds back. The long
        // folder name belongs to the first, to strain the width of its row.
        for (int i = 0; i < 5; ++i)
            book.apply({i % 2 ? "codex" : "claude", "s" + std::to_string(i),
                        i < 2 ? AgentEventKind::working : AgentEventKind::idle, std::string("/home/ada/") + folders[i]},
                       now() - 30 * (i + 1));
        AppControllerProbe::setAgentBook(*controller, book);
        snapshots->running = {"cargo", "make"};
        controller->editSettings([](Settings& s) { s.autoModeProcesses = {"cargo", "make", "claude"}; });
        run(controller->tick());
    }
};

// One panel lives through all the states, as the fault to find is a popover that keeps an old size
// when its sections change. Each state builds on the one before, so the order of the steps
// matters.
TEST_P(Layout, PopoverFollowsItsSectionsWhileOpenAndWhenReopened) {
    PopoverPanel panel(PopoverPanel::Style::popup, [this] { return popoverContent(); });
    panel.showNear(QRect(1200, 0, 22, 22));
    EXPECT_LAID_OUT(panel, "idle");
    // Read after the check above has settled the layouts; the end of the test compares with it.
    const int idleHeight = panel.height();

    defaults.set("quickTimer", 60);
    run(controller->startTimer(60));
    EXPECT_LAID_OUT(panel, "holding");

    // The battery runs down during the session: a warning appears while the popover is open.
    snapshots->reading.batteryPercent = 22;
    run(controller->tick());
    // Without a warning the check below would pass on a popover that does not show the section it
    // is meant for.
    ASSERT_FALSE(controller->warnings().empty());
    EXPECT_LAID_OUT(panel, "battery warning");

    // Makes the helper fail the release that stop asks for, so that stopping leaves an issue
    // beside the battery warning.
    gateway->answerNext(doubles::Op::releaseLease, HelperErrorCode::connectionFailed);
    run(controller->stop());
    ASSERT_TRUE(controller->issue().has_value());
    EXPECT_LAID_OUT(panel, "warning and issue");

    // Two different ways of needing repair: a hook that lacks an event and one that is broken.
    integrations->states.insert_or_assign(AgentIntegration::claude,
                                          HookInstallState::partial("/usr/bin/lumivale hook claude", {"Stop"}));
    integrations->states.insert_or_assign(AgentIntegration::gemini, HookInstallState::broken("bad"));
    // The states were changed behind the controller's back, so it has to read them again.
    controller->refreshIntegrations();
    EXPECT_LAID_OUT(panel, "hooks need repair");

    // Differs from LumivaleCore::version, which is what calls for an update. The version is put
    // back further down.
    gateway->helperStatus.helperVersion = "0.9.0";
    refreshHelper();
    EXPECT_LAID_OUT(panel, "helper update");

    agentsAtWork();
    run(controller->setAuto(true));
    EXPECT_LAID_OUT(panel, "auto mode with agents");

    // Reopened with its sections already there, the panel has to find its size in one go instead
    // of growing row by row.
    panel.hide();
    panel.showNear(QRect(1200, 0, 22, 22));
    EXPECT_LAID_OUT(panel, "reopened");

    gateway->failAll(HelperErrorCode::connectionFailed);
    refreshHelper();
    EXPECT_LAID_OUT(panel, "helper missing");
    installer->available = false;
    static_cast<MenuContentView*>(panel.content())->refresh(); // the installer's availability is not observed
    EXPECT_LAID_OUT(panel, "helper missing without an installer");

    // Everything goes again: the popover shrinks back.
    installer->available = true;
    // What the steps above changed is taken back piece by piece: the helper's answers and version,
    // the hooks, the battery, the processes, the agents and auto mode. Anything left out could
    // leave its row and spoil the comparison of heights.
    gateway->succeedAll();
    gateway->helperStatus.helperVersion = std::string(LumivaleCore::version);
    integrations->states.clear();
    controller->refreshIntegrations();
    snapshots->reading.batteryPercent = 76;
    snapshots->running.clear();
    AppControllerProbe::setAgentBook(*controller, AgentActivityBook{});
    run(controller->setAuto(false));
    refreshHelper();
    run(controller->tick());
    EXPECT_LAID_OUT(panel, "idle again");
    // One pixel is allowed for rounding.
    EXPECT_LE(panel.height(), idleHeight + 1) << "the popover keeps the room of rows that went";
}

TEST_P(Layout, SettingsTabsInTheirStates) {
    makeWindows();
    agentsAtWork();
    // Both floors stand at the same value, the edge where the emergency floor is no longer below
    // the ordinary one.
    controller->editSettings([](Settings& s) {
        s.emergencyFloorPercent = 20;
        s.batteryFloorPercent = 20;
    });
    integrations->states.insert_or_assign(AgentIntegration::codex, HookInstallState::installed("/x hook codex"));
    // Installed, but with the command at another path than the usual one.
    integrations->states.insert_or_assign(AgentIntegration::qwen,
                                          HookInstallState::installed("/opt/other/lumivale hook qwen"));
    controller->refreshIntegrations();
    for (const auto* name : {"general", "safety", "auto", "helper", "about"}) {
        windows->showSettings(settingsTabNamed(name));
        EXPECT_LAID_OUT(*windows->window("settings"), std::string("settings tab ") + name);
    }
    gateway->failAll(HelperErrorCode::connectionFailed);
    installer->available = false;
    refreshHelper();
    // New windows, so that the helper tab is built with the installer already gone instead of
    // relying on an open one to notice.
    makeWindows();
    windows->showSettings(SettingsTab::helper);
    EXPECT_LAID_OUT(*windows->window("settings"), "helper tab without installer");
}

// The settings change while Settings shows another tab (the first launch writes them, a slider moves):
// the Auto Mode tab redraws its rows unseen, and shows only the new ones when it is chosen.
TEST_P(Layout, AutoModeTabShownAfterItsRowsWereRedrawnUnseen) {
    makeWindows();
    windows->showSettings(SettingsTab::general);
    // Finishes the first layout before the settings change, so that the redraw meets a tab that
    // was already built.
    testing::settleLayouts();
    controller->editSettings([](Settings& s) { s.batteryFloorPercent = 22; });
    // Lets the redraw run while the tab is hidden. Without it the tab could still be redrawn after
    // it is shown, and the case would be missed.
    testing::settleLayouts();
    windows->showSettings(SettingsTab::automatic);
    EXPECT_LAID_OUT(*windows->window("settings"), "auto mode tab after the settings changed");
}

TEST_P(Layout, OnboardingStepsAndHistory) {
    makeWindows();
    gateway->failAll(HelperErrorCode::connectionFailed);
    refreshHelper();
    windows->showOnboarding();
    EXPECT_LAID_OUT(*windows->window("onboarding"), "welcome, install offered");
    installer->available = false;
    // Showing the onboarding again makes it take up the changed installer.
    windows->showOnboarding();
    EXPECT_LAID_OUT(*windows->window("onboarding"), "welcome, no installer");
    installer->available = true;
    gateway->succeedAll();
    windows->showOnboarding();
    // Goes through the real setup with a helper that now answers, to reach the final step.
    run(setup->perform(HelperSetupAction::install));
    EXPECT_LAID_OUT(*windows->window("onboarding"), "ready");

    windows->showHistory();
    EXPECT_LAID_OUT(*windows->window("history"), "empty history");
    // The history window stays open, so these rows arrive while it is shown. Each session lasts an
    // hour and a half and a fraction of a second, so the duration is not a whole number of
    // seconds.
    for (int i = 0; i < 3; ++i) {
        run(controller->startTimer(std::nullopt));
        main.advance(5400.4);
        run(controller->stop());
    }
    snapshots->reading.batteryPercent = 10;
    run(controller->startTimer(std::nullopt));
    // The tick ends the session because of the low battery, which adds a safety stop without a
    // call to stop.
    run(controller->tick());
    EXPECT_LAID_OUT(*windows->window("history"), "history");
    // The click returns with the question still open, which the test needs: a dialog that ran its
    // own event loop would block here. The box is found as a child of the history window.
    static_cast<QPushButton*>(windows->window("history")->findChild<QPushButton*>())->click();
    auto* confirmation = windows->window("history")->findChild<QMessageBox*>();
    ASSERT_NE(confirmation, nullptr);
    EXPECT_LAID_OUT(*confirmation, "clear confirmation");

    windows->showMenuPreview();
    EXPECT_LAID_OUT(*windows->window("menuPreview"), "menu preview");
}

// The history's columns stand side by side in its window, with the longer texts of safety stops and of
// Czech, and with the scroll bar of many rows: none is pushed out of sight behind a sideways scroll bar.
TEST_P(Layout, HistoryShowsEveryColumnWithoutScrollingSideways) {
    makeWindows();
    windows->showHistory();
    auto* table = windows->window("history")->findChild<QTableWidget*>();
    ASSERT_NE(table, nullptr);
    // Adds up the column widths and compares them with the viewport, which is the room left beside
    // a vertical scroll bar. The hidden horizontal bar is checked as well.
    const auto expectColumnsFit = [&](const char* state) {
        testing::settleLayouts();
        int columns = 0;
        for (int c = 0; c < table->columnCount(); ++c) columns += table->columnWidth(c);
        EXPECT_LE(columns, table->viewport()->width()) << state;
        EXPECT_FALSE(table->horizontalScrollBar()->isVisible()) << state;
    };
    snapshots->reading.batteryPercent = 10;
    run(controller->startTimer(std::nullopt));
    run(controller->tick());
    // The battery is well charged again before the heat rises, so the second stop has the
    // temperature as its reason and the table holds both texts.
    snapshots->reading.batteryPercent = 80;
    snapshots->reading.thermal = ThermalLevel::critical;
    run(controller->startTimer(std::nullopt));
    run(controller->tick());
    expectColumnsFit("safety stops");
    // Back to normal, so that the sessions below end by stop and not by heat.
    snapshots->reading.thermal = ThermalLevel::nominal;
    // With the two safety stops this makes 22 rows, enough to bring up the vertical scroll bar
    // that narrows the viewport.
    for (int i = 0; i < 20; ++i) {
        run(controller->startTimer(std::nullopt));
        main.advance(60);
        run(controller->stop());
    }
    expectColumnsFit("more rows than the window shows");
}

// From each window's opening, Tab goes once round its controls, the first Tab to the first of them,
// and each shows that it has the focus: the popover, every settings tab, the onboarding and the
// history.
TEST_P(Layout, EveryControlTheTabReachesShowsItsFocus) {
    const auto expectFocusShown = [](QWidget& window, const std::string& name) {
        const auto faults = testing::focusWalkFaults(window);
        EXPECT_TRUE(faults.empty()) << name << ":" << testing::listed(faults);
    };
    // A hook that needs repair adds its row, and with it more controls for the Tab to reach.
    integrations->states.insert_or_assign(AgentIntegration::claude,
                                          HookInstallState::partial("/usr/bin/lumivale hook claude", {"Stop"}));
    controller->refreshIntegrations();
    for (const auto style : {PopoverPanel::Style::popup, PopoverPanel::Style::window}) {
        // Built anew for each style, because the walk starts from a window's opening; the panel is
        // gone before the next one opens.
        PopoverPanel panel(style, [this] { return popoverContent(); });
        panel.showNear(QRect(1200, 0, 22, 22));
        expectFocusShown(panel, style == PopoverPanel::Style::popup ? "popover" : "status window");
    }
    makeWindows();
    agentsAtWork();
    // One finished session, so that the history window opened at the end has a row.
    run(controller->startTimer(std::nullopt));
    main.advance(600);
    run(controller->stop());
    for (const auto& tab : settingsTabs()) {
        windows->showSettings(tab.tab);
        expectFocusShown(*windows->window("settings"), "settings tab " + std::string(tab.name));
    }
    gateway->failAll(HelperErrorCode::connectionFailed);
    refreshHelper();
    windows->showOnboarding();
    expectFocusShown(*windows->window("onboarding"), "onboarding");
    gateway->succeedAll();
    refreshHelper();
    windows->showOnboarding(); // the helper running: Continue, the default button, alone
    expectFocusShown(*windows->window("onboarding"), "onboarding, helper running");
    windows->showHistory();
    expectFocusShown(*windows->window("history"), "history");
}

TEST_P(Layout, URLConfirmationFollowsItsText) {
    URLConfirmationDialog dialog;
    URLCommandSender sender;
    sender.name = "Web Browser";
    // Timer{90} counts minutes, which is why the duration looked for below is 90 * 60 = 5400
    // seconds. The answer is ignored, as the test does not press a button.
    dialog.ask(URLCommandIntake::question(LumivaleCommand{LumivaleCommand::Timer{90}}, sender, texts), [](bool) {});
    QMessageBox* box = dialog.shown();
    ASSERT_NE(box, nullptr);
    EXPECT_LAID_OUT(*box, "confirmation");
    // The duration stays on one line, at the dialog's width and at any narrower one.
    const QString duration = URLConfirmationDialog::keepNumbersWithUnits(QString::fromStdString(texts.duration(5400)));
    // The name that Qt itself gives to the label of the informative text.
    QLabel* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    ASSERT_NE(informative, nullptr);
    const int at = int(informative->text().indexOf(duration));
    ASSERT_GE(at, 0) << informative->text().toStdString();
    // Tries the label's own width and then narrower ones in steps of 10 px, as a break inside the
    // duration may appear at some widths and not at others.
    for (int width = informative->contentsRect().width(); width > 60; width -= 10) {
        QTextLayout lines(informative->text(), informative->font());
        lines.beginLayout();
        // Each line takes as much text as fits once its width is set, and createLine returns an
        // invalid line when the text is used up.
        for (QTextLine line = lines.createLine(); line.isValid(); line = lines.createLine()) line.setLineWidth(width);
        lines.endLayout();
        // The first and the last character of the duration must fall on the same line.
        EXPECT_EQ(lines.lineForTextPosition(at).lineNumber(),
                  lines.lineForTextPosition(at + int(duration.size()) - 1).lineNumber())
            << "at " << width << " px: " << informative->text().toStdString();
    }
}

// The desktop switches to a dark scheme while the views are open, and back again: every text (the
// tinted ones in banners, sections and table rows among them) and every symbol follows at once, in
// every window and on every tab, as the desktop's palette arriving after the windows were built does.
using SchemeSwitch = Layout;

// The alias gives this test a suite name of its own, so it runs with the looks listed for
// SchemeSwitch and not with those of Layout. The windows stay open throughout, and only the
// application's palette changes under them.
TEST_P(SchemeSwitch, EveryOpenViewFollowsTheDesktopsSchemeBothWays) {
    makeWindows();
    agentsAtWork();
    integrations->states.insert_or_assign(AgentIntegration::claude,
                                          HookInstallState::partial("/usr/bin/lumivale hook claude", {"Stop"}));
    controller->refreshIntegrations();
    // The first session is ended by the tick.
    snapshots->reading.batteryPercent = 10; // a safety stop for the history, and a warning
    run(controller->startTimer(std::nullopt));
    run(controller->tick());
    run(controller->startTimer(std::nullopt));
    PopoverPanel panel(PopoverPanel::Style::popup, [this] { return popoverContent(); });
    panel.showNear(QRect(1200, 0, 22, 22));
    windows->showSettings(SettingsTab::automatic);
    windows->showHistory();
    windows->showOnboarding();
    // Checks colours only, in each open window and on each settings tab in turn.
    const auto expectReadable = [&](const char* scheme) {
        const auto expectIn = [&](QWidget* window, std::string_view where) {
            // Widgets learn of a new palette through events, so these have to run before colours
            // are compared.
            testing::settleLayouts();
            const auto unreadable = testing::textContrastFaults(*window);
            EXPECT_TRUE(unreadable.empty()) << scheme << ", " << where << ", texts:" << testing::listed(unreadable);
            const auto unseen = testing::symbolContrastFaults(*window);
            EXPECT_TRUE(unseen.empty()) << scheme << ", " << where << ", symbols:" << testing::listed(unseen);
        };
        expectIn(&panel, "popover");
        expectIn(windows->window("history"), "history");
        expectIn(windows->window("onboarding"), "onboarding");
        for (const auto& tab : settingsTabs()) {
            windows->showSettings(tab.tab);
            expectIn(windows->window("settings"), tab.name);
        }
    };
    expectReadable("light");
    {
        // Holds the dark palette until the end of the block; the earlier one then returns while
        // the windows are still open.
        const testing::ApplicationPalette dark(testing::paletteOf(testing::breezeDark, QApplication::palette()));
        expectReadable("switched to Breeze Dark");
    }
    // Finds a colour that was worked out for the dark palette and kept after it went.
    expectReadable("back to light");
    {
        // A second dark palette from another desktop, so that a view cannot pass by suiting just
        // the first one.
        const testing::ApplicationPalette dark(gnomeDarkPalette());
        expectReadable("switched to GNOME's dark");
    }
    expectReadable("back to light");
}

// Gives names such as "en_light". GoogleTest accepts letters, digits and underscores here and
// wants each name once per instantiation, so a scheme's name has to keep to that.
std::string lookName(const ::testing::TestParamInfo<Look>& look) {
    return std::string(look.param.language) + "_" + (look.param.scheme ? look.param.scheme->name : "light");
}

// With the schemes below, each Layout test runs five times: in two languages without a scheme and
// in three looks with one.
INSTANTIATE_TEST_SUITE_P(Languages, Layout, ::testing::Values(Look{"en", nullptr}, Look{"cs", nullptr}), lookName);
INSTANTIATE_TEST_SUITE_P(Schemes, Layout,
                         ::testing::Values(Look{"en", &testing::breeze}, Look{"en", &testing::breezeDark},
                                           Look{"cs", &testing::adwaitaDark}),
                         lookName);
// One look is enough, as the test changes the palette itself. It has to be one without a scheme,
// because the first check expects light.
INSTANTIATE_TEST_SUITE_P(Light, SchemeSwitch, ::testing::Values(Look{"en", nullptr}), lookName);

} // namespace
} // namespace lumivale::app
