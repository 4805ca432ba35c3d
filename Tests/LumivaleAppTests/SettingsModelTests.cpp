// The settings tabs' presenters over a controller on virtual time with test doubles: every edit goes
// through the controller's settings change handling.
#include "LumivaleApp/Settings/AgentIntegrationsSectionModel.h"
#include "LumivaleApp/Settings/AutoModeSettingsModel.h"
#include "LumivaleApp/Settings/CommandLineModel.h"
#include "LumivaleApp/Settings/GeneralSettingsModel.h"
#include "LumivaleApp/Settings/SafetySettingsModel.h"
#include "LumivaleApp/Settings/SettingsTabs.h"
#include "LumivaleApp/Update/AppUpdater.h"
#include "LumivaleAppKit/HotKey/GlobalHotKey.h"
#include "LumivaleController/Testing/AppControllerProbe.h"
#include "LumivaleController/Testing/EnglishText.h"
#include "LumivaleControllerTests/ControllerFixture.h"
#include "Platform/UserDefaults/InMemoryUserDefaults.h"
#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace lumivale::app {
namespace {

namespace fs = std::filesystem;
using doubles::Op;

// Shared base of the model tests. SetUp builds the controller before the body of a test runs, so a
// presenter can be constructed straight from *controller. A test then checks two sides: what the
// presenter reports, and what reached the doubles behind the controller, such as settingsStore for
// saves and gateway for calls to the helper.
class SettingsModelTest : public doubles::ControllerFixture {
protected:
    void SetUp() override { make(); }
    const Localizer& english = doubles::englishText();
    // Runs the queued main-loop work before counting, because a push may still be pending when the
    // setter returns; counting first could miss it. The result is a running total, so a caller
    // compares it with an earlier reading.
    std::size_t floorPushes() {
        main.runPending();
        return gateway->count(Op::setEmergencyFloor);
    }
};

TEST_F(SettingsModelTest, TabsComeInOrderWithTheirNamesLabelsAndSymbols) {
    std::vector<std::string_view> names;
    for (const auto& info : settingsTabs()) {
        names.push_back(info.name);
        // The name has to lead back to the same tab. Two tabs sharing a name would fail here,
        // since the lookup can return only one of them.
        EXPECT_EQ(settingsTabNamed(info.name), info.tab);
        EXPECT_EQ(english.tr(info.labelKey).find("⟦"), std::string::npos) << info.labelKey;
    }
    // The whole list is compared, so adding, dropping or moving a tab has to be repeated here and
    // in the view tests that address tabs by index.
    EXPECT_EQ(names, (std::vector<std::string_view>{"general", "safety", "auto", "helper", "about"}));
    EXPECT_EQ(settingsTabInfo(SettingsTab::helper).symbol, "lock.shield");
}

TEST_F(SettingsModelTest, SlidersStoreTheNearestWholePercentAndEachChangeIsSavedOncePushingTheFloor) {
    // Halves go up: 12.5 gives 13, where cutting off the fraction or rounding halves to the even
    // number would give 12. The neighbours 12.49 and 12.51 pin the boundary from both sides.
    for (const auto& [position, percent] :
         std::vector<std::pair<double, std::int64_t>>{{12.5, 13}, {12.49, 12}, {12.51, 13}, {3.0, 3}, {19.999, 20}})
        EXPECT_EQ(SafetySettingsModel::sliderPercent(position), percent) << position;

    run(controller->refreshHelper()); // floors are pushed only to a reachable helper
    SafetySettingsModel safety(*controller);
    // Both baselines are read after the helper refresh, so that only the setters below are
    // counted. Starting from the default of 8, 9.2 stores 9, 8.8 gives 9 again and 10.4 stores 10:
    // three calls, two changes.
    const auto saves = settingsStore->saves.size();
    const auto pushes = floorPushes();
    safety.setEmergencyFloor(9.2);
    safety.setEmergencyFloor(8.8); // rounds to 9 again: nothing saved, nothing pushed
    safety.setEmergencyFloor(10.4);
    EXPECT_EQ(settingsStore->saves.size(), saves + 2);
    EXPECT_EQ(floorPushes(), pushes + 2);
    EXPECT_EQ(gateway->helperStatus.emergencyFloorPercent, 10); // the helper ends with the last value
    // The battery floor takes the same rounding, 30.5 to 31, but its change must leave the number
    // of pushes where it was.
    safety.setBatteryFloor(30.5);
    EXPECT_EQ(controller->settings().batteryFloorPercent, 31);
    EXPECT_EQ(floorPushes(), pushes + 2); // the battery floor stays in the application
    EXPECT_EQ(SafetySettingsModel::percentText(31), "31 %");
}

TEST_F(SettingsModelTest, TheAboveFloorWarningShowsWhileTheEmergencyFloorReachesTheBatteryFloor) {
    SafetySettingsModel safety(*controller);
    EXPECT_FALSE(safety.emergencyAboveFloor()); // defaults 20 and 8
    // Each row is battery floor, emergency floor, and whether the warning shows. Equality counts,
    // as 20/20 and 5/5 show, while 12/11 is one point clear of it. Values carry over from row to
    // row, so only the state after both setters is checked.
    for (const auto& [battery, emergency, shown] : std::vector<std::tuple<double, double, bool>>{
             {20, 20, true}, {5, 3, false}, {5, 5, true}, {10, 11, true}, {12, 11, false}}) {
        safety.setBatteryFloor(battery);
        safety.setEmergencyFloor(emergency);
        EXPECT_EQ(safety.emergencyAboveFloor(), shown) << battery << "/" << emergency;
    }
}

TEST_F(SettingsModelTest, PickersOfferTheirChoicesAndAStrangeStoredValueSelectsNothing) {
    SafetySettingsModel safety(*controller);
    const auto durations = SafetySettingsModel::maxDurationOptions(english);
    ASSERT_EQ(durations.size(), 7u);
    // The last choice holds an empty optional, which is a real value of this setting. It must not
    // be confused with the empty result of selectedOption, which means that no choice matches.
    EXPECT_EQ(durations.back().value, std::nullopt);
    // The argument is wrapped in std::optional<double> to match the type of the choices, and the
    // answer is an index. 86400 sits at 5, directly before the empty choice at 6; 5400 is among
    // none of the seven, so the picker shows no selection instead of a near match.
    EXPECT_EQ(selectedOption(durations, std::optional<double>(86400)), 5u);
    EXPECT_EQ(selectedOption(durations, std::optional<double>(5400)), std::nullopt);
    // Picking the empty choice has to clear the limit both in the live settings and in what is
    // saved.
    safety.setMaxDuration(durations.back().value);
    EXPECT_EQ(controller->settings().maxSessionDuration, std::nullopt);
    EXPECT_EQ(settingsStore->saves.back().maxSessionDuration, std::nullopt);

    const auto thermal = SafetySettingsModel::thermalOptions(english);
    ASSERT_EQ(thermal.size(), 3u);
    EXPECT_EQ(thermal.front().value, ThermalLevel::fair);
    // The thermal choices begin at fair, so a stored nominal is a valid level that the picker
    // still cannot show as selected.
    EXPECT_EQ(selectedOption(thermal, ThermalLevel::nominal), std::nullopt);

    // The grace and stale pickers follow the same rule: a stored number outside their choices
    // selects nothing and is not rounded to a neighbour.
    EXPECT_EQ(selectedOption(AutoModeSettingsModel::graceOptions(english), 90.0), std::nullopt);
    EXPECT_EQ(AutoModeSettingsModel::graceOptions(english).front().text, english.tr("settings.auto.grace.none"));
    EXPECT_EQ(selectedOption(AgentIntegrationsSectionModel::staleOptions(english), 60.0), std::nullopt);
}

TEST_F(SettingsModelTest, AddingANameTrimsAndLowerCasesItAndDropsARepeat) {
    AutoModeSettingsModel autoMode(*controller);
    // The list is set to a known start, so the expected contents don't depend on the default
    // names.
    controller->editSettings([](Settings& s) { s.autoModeProcesses = {"make"}; });
    autoMode.newName = "  Claude\t";
    ASSERT_TRUE(autoMode.canAdd());
    autoMode.add();
    EXPECT_EQ(autoMode.names(), (std::vector<std::string>{"make", "claude"}));
    EXPECT_EQ(autoMode.newName, "");
    // The comparison runs on the cleaned name: " CLAUDE " becomes "claude", which is already
    // listed, so the size stays at 2.
    autoMode.newName = " CLAUDE ";
    autoMode.add();
    EXPECT_EQ(autoMode.names().size(), 2u);
    EXPECT_EQ(autoMode.newName, ""); // emptied also when nothing was added
    // Only the ends are trimmed; the space inside the name is kept.
    autoMode.newName = "My Tool";
    autoMode.add();
    EXPECT_EQ(autoMode.names().back(), "my tool");
    // Lower-casing has to cover letters outside ASCII. A conversion byte by byte for A to Z would
    // leave the "Ä" as it is.
    autoMode.newName = "ÄRGER";
    autoMode.add();
    EXPECT_EQ(autoMode.names().back(), "ärger");
    // The last save holds the complete list, so the edits were written to the store and did not
    // stay in the presenter.
    EXPECT_EQ(settingsStore->saves.back().autoModeProcesses, autoMode.names());

    // Text made of blanks alone is empty after trimming. add() must check this itself and not rely
    // on the caller having asked canAdd(); the four names are make, claude, my tool and ärger.
    autoMode.newName = " \t ";
    EXPECT_FALSE(autoMode.canAdd());
    autoMode.add();
    EXPECT_EQ(autoMode.newName, " \t "); // nothing added, the text stays
    EXPECT_EQ(autoMode.names().size(), 4u);
}

TEST_F(SettingsModelTest, RemovingByNameTakesEveryCopyAndTheSelectionButDeletingByPositionKeepsTheSelection) {
    AutoModeSettingsModel autoMode(*controller);
    // The repeated "a" is put in through the settings directly, because add() would drop it.
    // Stored settings can therefore hold duplicates, and remove() has to take them all.
    controller->editSettings([](Settings& s) { s.autoModeProcesses = {"a", "b", "a", "c"}; });
    autoMode.selection = "a";
    autoMode.remove("a");
    EXPECT_EQ(autoMode.names(), (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(autoMode.selection, std::nullopt);

    autoMode.selection = "c";
    // The positions arrive unsorted, and 7 lies past the end of the two names left. Both valid
    // positions are removed and the extra one has no effect.
    autoMode.removeAt({1, 0, 7});
    EXPECT_TRUE(autoMode.names().empty());
    // The selection is a name and not a position, so it can outlive its row: "c" is still selected
    // though the list is empty.
    EXPECT_EQ(autoMode.selection, "c");

    autoMode.newName = "typed";
    // Resetting replaces the names only. The half-typed text and the selection belong to the
    // presenter and stay.
    autoMode.reset();
    EXPECT_EQ(autoMode.names(), Settings::defaultAutoModeProcesses());
    EXPECT_EQ(autoMode.newName, "typed");
    EXPECT_EQ(autoMode.selection, "c");
}

TEST_F(SettingsModelTest, AHookedAgentShowsTheHookBadgeEvenWhileItsProcessRuns) {
    AutoModeSettingsModel autoMode(*controller);
    controller->editSettings([](Settings& s) { s.autoModeProcesses = {"claude", "make", "idle"}; });
    // Changing the double is not enough; the controller learns which processes run when its tick
    // takes the next snapshot.
    snapshots->running = {"claude", "make"};
    run(controller->tick());
    EXPECT_EQ(autoMode.badge("claude"), AutoModeSettingsModel::Badge::running);
    // The same holds for hooks: the new state counts once refreshIntegrations has read it. The
    // process snapshot is left alone, so "claude" is running and hooked at once and the hook badge
    // has to win. "make" keeps the running badge, and "idle", which is neither, gets none.
    integrations->states.insert_or_assign(AgentIntegration::claude,
                                          HookInstallState::installed("/usr/bin/lumivale hook claude"));
    controller->refreshIntegrations();
    EXPECT_EQ(autoMode.badge("claude"), AutoModeSettingsModel::Badge::viaHooks);
    EXPECT_EQ(autoMode.badge("make"), AutoModeSettingsModel::Badge::running);
    EXPECT_EQ(autoMode.badge("idle"), AutoModeSettingsModel::Badge::none);
}

TEST_F(SettingsModelTest, StatusTextsJoinTheirPartsAsWritten) {
    // Expected texts are put together from the same localized parts, so rewording a label does not
    // break the test; a change in separators, brackets or order does.
    const auto installed = english.tr("settings.agents.state.installed");
    EXPECT_EQ(AgentIntegrationsSectionModel::statusText(IntegrationStatus::installed(), true, english), installed);
    EXPECT_EQ(AgentIntegrationsSectionModel::statusText(IntegrationStatus::installed(), false, english),
              installed + " · " + english.tr("settings.agents.state.waiting"));
    EXPECT_EQ(AgentIntegrationsSectionModel::statusText(IntegrationStatus::invalid("has comments"), true, english),
              english.tr("settings.agents.state.invalid") + " (has comments)");
    EXPECT_EQ(AgentIntegrationsSectionModel::statusText(IntegrationStatus::otherCopy("/opt/x/lumivale"), true, english),
              english.format("settings.agents.state.otherPath", std::string("/opt/x/lumivale")));
    // The comparison above would also hold if the text had lost its placeholder, as both sides
    // would then lack the path. This one proves that the path really appears.
    EXPECT_NE(
        AgentIntegrationsSectionModel::statusText(IntegrationStatus::otherCopy("/opt/x"), true, english).find("/opt/x"),
        std::string::npos);
}

TEST_F(SettingsModelTest, AgentRowsOfferWhatEachStateAllows) {
    using Action = AgentIntegrationsSectionModel::Button::Action;
    // Three agents get a state of their own here. Claude Code is left as the double starts it, and
    // its row shows that as not installed. Rows 0 to 3 are Claude Code, Codex, Gemini and Qwen,
    // and the indices below depend on that order.
    integrations->states.insert_or_assign(AgentIntegration::codex,
                                          HookInstallState::installed("/usr/bin/lumivale hook codex"));
    integrations->states.insert_or_assign(AgentIntegration::gemini,
                                          HookInstallState::partial("/usr/bin/lumivale hook gemini", {"Stop"}));
    integrations->states.insert_or_assign(AgentIntegration::qwen, HookInstallState::invalidConfig("comments"));
    controller->refreshIntegrations();
    AgentIntegrationsSectionModel agents(*controller, english);
    const auto rows = agents.agentRows();
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0].name, "Claude Code");
    EXPECT_EQ(rows[0].symbol, "circle.dashed");
    EXPECT_EQ(rows[0].buttons,
              (std::vector<AgentIntegrationsSectionModel::Button>{{"settings.agents.install", Action::install}}));
    EXPECT_FALSE(rows[0].showsTrustNote);
    EXPECT_EQ(rows[1].color, NamedColor::green);
    EXPECT_TRUE(rows[1].showsTrustNote); // only Codex asks to trust new hooks, only when installed
    // A partial install can go forward or back. Repair is the install action under another label,
    // so it needs no action of its own, and it comes before uninstall.
    ASSERT_EQ(rows[2].buttons.size(), 2u);
    EXPECT_EQ(rows[2].buttons[0],
              (AgentIntegrationsSectionModel::Button{"settings.agents.repair", Action::install, true}));
    EXPECT_EQ(rows[2].buttons[1].action, Action::uninstall);
    EXPECT_EQ(rows[2].color, NamedColor::orange);
    EXPECT_TRUE(rows[3].buttons.empty()); // an unreadable file is never rewritten from here
    EXPECT_FALSE(rows[3].showsTrustNote);

    // The rows are asked for again because the earlier list describes the state before the change.
    // The test calls no refresh, so perform() itself has to bring the new state in.
    agents.perform(AgentIntegration::gemini, Action::install);
    EXPECT_EQ(agents.agentRows()[2].color, NamedColor::green);
}

TEST_F(SettingsModelTest, AFailedHookChangeShowsItsErrorUntilALaterSuccess) {
    AgentIntegrationsSectionModel agents(*controller, english);
    // The failure is set once and not cleared by the test; the first change meets it and the later
    // one goes through.
    integrations->failure = HookConfigError::io("No space left on device");
    agents.perform(AgentIntegration::claude, AgentIntegrationsSectionModel::Button::Action::install);
    const auto line = agents.errorLine();
    ASSERT_TRUE(line);
    EXPECT_NE(line->find("No space left on device"), std::string::npos);
    // The success belongs to a different agent and a different action, yet it clears the line: the
    // section keeps one error, not one per agent.
    agents.perform(AgentIntegration::droid, AgentIntegrationsSectionModel::Button::Action::uninstall);
    EXPECT_EQ(agents.errorLine(), std::nullopt);
}

TEST_F(SettingsModelTest, SessionRowsAreWorkingOnlyWithinTheStaleTimeoutAndNameTheirFolder) {
    const Date at = now();
    AgentActivityBook book;
    // The age is in seconds before the moment the rows are asked for, so a negative age puts the
    // event in the future.
    auto add = [&](std::string id, std::optional<std::string> cwd, AgentEventKind kind, double age) {
        book.apply(AgentEvent{"claude", std::move(id), kind, std::move(cwd)}, at - age);
    };
    add("1", std::nullopt, AgentEventKind::working, 10);
    // The trailing slash must not turn the folder name into an empty title; the expected name is
    // "project".
    add("2", "/home/u/project/", AgentEventKind::working, 2400);
    add("3", "/home/u/other", AgentEventKind::working, -6);
    add("4", "/w", AgentEventKind::idle, 1);
    // The book is placed into the controller directly, so the ages are exactly those given above.
    AppControllerProbe::setAgentBook(*controller, book);
    // With 1800 seconds, the session 10 seconds old is working and the one 2400 seconds old is
    // not, although both last reported the same kind of event.
    controller->editSettings([](Settings& s) { s.agentStaleTimeout = 1800; });
    const auto rows = AgentIntegrationsSectionModel(*controller, english).sessionRows(at);
    ASSERT_EQ(rows.size(), 4u);
    // A session without a folder still gets a title, with a question mark in the folder's place.
    EXPECT_EQ(rows[0].title, "claude · ?");
    EXPECT_TRUE(rows[0].working);
    EXPECT_EQ(rows[0].stateText, english.tr("settings.agents.working"));
    EXPECT_EQ(rows[1].title, "claude · project");
    EXPECT_FALSE(rows[1].working); // 40 minutes old with a 30-minute timeout
    EXPECT_EQ(rows[1].stateText, english.tr("settings.agents.idle"));
    EXPECT_FALSE(rows[2].working); // more than 5 s in the future
    EXPECT_FALSE(rows[3].working);
    EXPECT_EQ(AgentIntegrationsSectionModel::relativeTime(at - 300, at, english), "5 minutes ago");
}

// Runs the command line presenter against real files and links in a temporary home folder, so the
// states come from the disk. The counter adds up the refresh callbacks of all models made within
// one test.
class CommandLineModelTest : public SettingsModelTest {
protected:
    testing::TemporaryFolder home;
    int refreshes = 0;

    // Creates the parent folders first, since a file stream doesn't. The stream is a temporary
    // that closes at the end of its statement, so the script is written before it is made
    // executable.
    fs::path tool(const std::string& name) {
        const auto path = home / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "#!/bin/sh\n";
        fs::permissions(path, fs::perms::owner_all);
        return path;
    }
    // Passing no bundled path stands for an application without a tool to link, which leads to the
    // unavailable state.
    CommandLineModel model(std::optional<std::string> bundled) {
        return CommandLineModel(
            CLILink{home.path(), std::move(bundled)}, "/usr/bin/fish", [this] { ++refreshes; }, english);
    }
};

TEST_F(CommandLineModelTest, StatesLookAsTheirTableSays) {
    using Look = CommandLineModel::Look;
    // A look is a text key, a colour and an optional button key. Only the two states that
    // installing can change offer a button; a finished, blocked or unavailable link has none.
    EXPECT_EQ(CommandLineModel::look(CLILink::NotLinked{}),
              (Look{"cli.state.notLinked", NamedColor::secondary, "cli.install"}));
    EXPECT_EQ(CommandLineModel::look(CLILink::Linked{}), (Look{"cli.state.linked", NamedColor::green, std::nullopt}));
    EXPECT_EQ(CommandLineModel::look(CLILink::LinkedElsewhere{"/x"}),
              (Look{"cli.state.elsewhere", NamedColor::secondary, "cli.update"}));
    EXPECT_EQ(CommandLineModel::look(CLILink::Blocked{}).buttonKey, std::nullopt);
    EXPECT_EQ(CommandLineModel::look(CLILink::Unavailable{}).buttonKey, std::nullopt);
}

TEST_F(CommandLineModelTest, UpdatingALinkToAnotherCopyLinksThisOneAndRefreshesTheIntegrations) {
    const auto ours = tool("share/lumivale/bin/lumivale");
    const auto other = tool("old/lumivale");
    // The folder has to exist before the link, because create_symlink makes no parents. The link
    // points to a real other tool, so the state is a link elsewhere and not a plain obstacle.
    fs::create_directories(home / ".local/bin");
    fs::create_symlink(other, home / ".local/bin/lumivale");
    auto cli = model(ours.string());
    EXPECT_TRUE(std::holds_alternative<CLILink::NotLinked>(cli.state())); // until the first refresh
    cli.refreshState();
    EXPECT_EQ(cli.currentLook().buttonKey, "cli.update");
    // install() replaces the link, reads the state again and calls back, so no second
    // refreshState() is needed.
    cli.install();
    EXPECT_TRUE(std::holds_alternative<CLILink::Linked>(cli.state()));
    EXPECT_EQ(cli.errorLine(), std::nullopt);
    EXPECT_EQ(refreshes, 1);
}

TEST_F(CommandLineModelTest, FailuresShowTheirTextInTheErrorLineUntilASuccess) {
    auto missing = model(std::nullopt);
    missing.install();
    EXPECT_EQ(missing.errorLine(), english.format("cli.error", english.tr("cli.state.unavailable")));
    EXPECT_TRUE(std::holds_alternative<CLILink::Unavailable>(missing.state()));
    EXPECT_EQ(refreshes, 1); // refreshed even after a failure

    const auto ours = tool("share/lumivale/bin/lumivale");
    fs::create_directories(home / ".local/bin");
    // A plain file in the link's place is not replaced, unlike a link to another copy; the install
    // ends as blocked.
    std::ofstream(home / ".local/bin/lumivale") << "a plain file";
    auto blocked = model(ours.string());
    blocked.install();
    EXPECT_EQ(blocked.errorLine(), english.format("cli.error", english.tr("cli.state.blocked")));
    EXPECT_TRUE(std::holds_alternative<CLILink::Blocked>(blocked.state()));

    // The removal goes from the inside out, because fs::remove deletes a folder only when it is
    // empty. The file then put at .local makes the creation of .local/bin fail, which brings in an
    // error of the system instead of one of the model's own states.
    fs::remove(home / ".local/bin/lumivale");
    fs::remove(home / ".local/bin");
    fs::remove(home / ".local");
    std::ofstream(home / ".local") << "a file where the folder belongs";
    auto io = model(ours.string());
    io.install();
    ASSERT_TRUE(io.errorLine());
    EXPECT_NE(io.errorLine()->find("Not a directory"), std::string::npos) << *io.errorLine();

    fs::remove(home / ".local");
    // The same model tries again, so the old error has to be cleared by the success. Nothing is
    // left at .local, so the install also has to create the folders.
    io.install();
    EXPECT_EQ(io.errorLine(), std::nullopt);
}

TEST_F(CommandLineModelTest, ThePathHintShowsOnlyForALinkOutsideTheReadSearchPath) {
    const auto ours = tool("share/lumivale/bin/lumivale");
    auto cli = model(ours.string());
    cli.setShellPath("/usr/bin:/bin");
    EXPECT_EQ(cli.pathHint(), std::nullopt); // not linked yet
    cli.install();
    // The hint depends on the shell, so it is compared with the text for the shell given to the
    // model.
    EXPECT_EQ(cli.pathHint(), CLILink::pathHint("/usr/bin/fish"));
    // The folder is written with a "." step and a trailing slash. Comparing raw strings would miss
    // it and show the hint for a link that is on the path.
    cli.setShellPath("/usr/bin:" + (home.path() / ".local/./bin/").string());
    EXPECT_EQ(cli.pathHint(), std::nullopt);
    cli.setShellPath(std::nullopt); // unreadable: never a hint
    EXPECT_EQ(cli.pathHint(), std::nullopt);
}

// Builds general settings presenters on a temporary configuration folder. Models made within one
// test share the defaults, the hot key flag and the redraw counter; the flag is read through a
// callback, so a test can flip it after the model exists.
class GeneralSettingsModelTest : public SettingsModelTest {
protected:
    testing::TemporaryFolder config;
    std::shared_ptr<defaults::InMemoryUserDefaults> defaults = std::make_shared<defaults::InMemoryUserDefaults>();
    bool hotKey = false;

    GeneralSettingsModel model(fs::path autostart, AppUpdater* updater = nullptr) {
        return GeneralSettingsModel(
            {*controller, updater,
             LaunchAtLogin(std::move(autostart), "/usr/bin/lumivale-app", "Lumivale", "app.desktop"), defaults,
             [this] { return hotKey; }, [this] { ++trayRedraws; }, english});
    }
    int trayRedraws = 0;
};

TEST_F(GeneralSettingsModelTest, TheLoginSwitchEndsShowingWhatTheSystemReports) {
    auto general = model(config / "autostart");
    EXPECT_FALSE(general.launchAtLogin());
    general.setLaunchAtLogin(true);
    EXPECT_TRUE(general.launchAtLogin());
    EXPECT_TRUE(fs::exists(config / "autostart/app.desktop"));
    EXPECT_EQ(general.launchErrorLine(), std::nullopt);
    EXPECT_FALSE(general.approvalHintShown());

    // A file where the autostart folder belongs makes the entry impossible to write. The switch
    // must then show the reported state and not the requested one.
    std::ofstream(config / "blocked") << "a file where the folder belongs";
    auto failing = model(config / "blocked");
    failing.setLaunchAtLogin(true);
    EXPECT_FALSE(failing.launchAtLogin()); // flips back
    ASSERT_TRUE(failing.launchErrorLine());
    // Formatting with an empty detail gives the fixed start of the message, and rfind from
    // position 0 returns 0 only if the line begins with it. The system's own wording after it
    // stays open.
    EXPECT_EQ(failing.launchErrorLine()->rfind(english.format("settings.launchAtLogin.error", std::string()), 0), 0u);
    fs::remove(config / "blocked");
    failing.setLaunchAtLogin(true);
    EXPECT_TRUE(failing.launchAtLogin());
    EXPECT_EQ(failing.launchErrorLine(), std::nullopt);
}

TEST_F(GeneralSettingsModelTest, PreferencesNotificationsHotKeyAndUpdateRow) {
    auto general = model(config / "autostart");
    EXPECT_TRUE(general.showMenuBarTime()); // absent key: on
    general.setShowMenuBarTime(false);
    // The value is checked under its raw key, so renaming the key would show here and not just
    // lose the stored choice.
    EXPECT_EQ(defaults->object("menuBarShowsTime"), json::Value(false));
    EXPECT_FALSE(general.showMenuBarTime());
    EXPECT_EQ(trayRedraws, 1); // the tray shows the change at once

    // This switch goes through the controller's settings and is saved with them, whereas the menu
    // bar time lives in the user defaults.
    general.setNotifyOnEnd(false);
    EXPECT_FALSE(controller->settings().notifyOnEnd);
    EXPECT_FALSE(settingsStore->saves.back().notifyOnEnd);

    EXPECT_EQ(general.hotKeyText(), english.tr("settings.hotkey.unavailable"));
    hotKey = true;
    EXPECT_EQ(general.hotKeyText(), GlobalHotKey::displayString);

    // The row is hidden in two cases: with no updater at all, and with an updater that was given
    // nothing to work with.
    EXPECT_FALSE(general.updateRowShown());
    AppUpdater unconfigured(nullptr);
    EXPECT_FALSE(model(config / "autostart", &unconfigured).updateRowShown());
    EXPECT_EQ(GeneralSettingsModel::urlSchemeText,
              "lumivale://on   lumivale://off   lumivale://toggle\nlumivale://timer?minutes=60   lumivale://auto");
}

} // namespace
} // namespace lumivale::app
