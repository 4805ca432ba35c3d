// The settings tabs and the history window, rendered with a controller on test doubles that holds
// a small made-up history, agent hooks and agent sessions: for the README and for a look.
#include "SettingsScreenshots.h"

#include "LumivaleApp/History/HistoryView.h"
#include "LumivaleApp/Settings/SettingsTabs.h"
#include "LumivaleApp/Settings/SettingsView.h"
#include "LumivaleApp/Shell/QtMainExecutor.h"
#include "LumivaleController/Testing/AppControllerProbe.h"
#include "LumivaleController/Testing/FakeAgentIntegrations.h"
#include "LumivaleController/Testing/FakeHelperGateway.h"
#include "LumivaleController/Testing/FakeSnapshotProvider.h"
#include "LumivaleController/Testing/MemorySessionLogStore.h"
#include "LumivaleController/Testing/MemorySettingsStore.h"
#include "LumivaleController/Testing/RecordingNotifier.h"
#include "Platform/UserDefaults/InMemoryUserDefaults.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>

namespace lumivale::app {

namespace {

constexpr double now = 1767261600; // 2026-01-01 10:00 UTC

SessionLog sampleLog() {
    SessionLog log;
    const auto add = [&log](double start, double length, SessionModeKind mode, SessionEndReason reason,
                            std::optional<std::int64_t> battery, ThermalLevel thermal) {
        log.append({Date{now - start}, Date{now - start + length}, mode, std::move(reason), battery, thermal});
    };
    add(86400 * 2, 3600, SessionModeKind::timed, SessionEndReason::timerElapsed(), 64, ThermalLevel::nominal);
    add(86400, 5400, SessionModeKind::automatic, SessionEndReason::autoIdle(), std::nullopt, ThermalLevel::fair);
    add(30000, 2700, SessionModeKind::manual, SessionEndReason::batteryFloor(19), 19, ThermalLevel::nominal);
    add(9000, 620, SessionModeKind::command, SessionEndReason::commandFinished(1), 71, ThermalLevel::serious);
    add(4000, 1800, SessionModeKind::manual, SessionEndReason::userStopped(), 88, ThermalLevel::nominal);
    return log;
}

bool save(QWidget& widget, const QDir& folder, const QString& name) {
    widget.show();
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    return widget.grab().save(folder.filePath(name));
}

} // namespace

bool renderSettingsScreenshots(const QDir& folder, const Localizer& text) {
    QtMainExecutor executor;
    auto snapshots = std::make_shared<doubles::FakeSnapshotProvider>(executor);
    snapshots->reading.hasBattery = true;
    snapshots->reading.batteryPercent = 76;
    snapshots->reading.isOnAC = true;
    snapshots->running = {"cargo", "claude"};
    auto gateway = std::make_shared<doubles::FakeHelperGateway>(executor);
    auto integrations = std::make_shared<doubles::FakeAgentIntegrations>();
    integrations->states.insert_or_assign(AgentIntegration::claude,
                                          HookInstallState::installed("/usr/bin/lumivale hook claude"));
    integrations->states.insert_or_assign(AgentIntegration::codex,
                                          HookInstallState::partial("/usr/bin/lumivale hook codex", {"Stop"}));
    auto controller = AppController::create(
        executor, snapshots, gateway, std::make_shared<doubles::MemorySettingsStore>(),
        std::make_shared<doubles::MemorySessionLogStore>(sampleLog()), std::make_shared<doubles::RecordingNotifier>(),
        integrations, nullptr, nullptr, [] { return Date{now}; }, 1, text);
    controller->editSettings([](Settings& s) {
        s.autoModeProcesses = {"cargo", "make", "claude", "pytest", "ffmpeg"};
    });
    auto tick = controller->tick();
    while (!tick.isReady()) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    controller->refreshIntegrations();
    AgentActivityBook book;
    book.apply({"claude", "a1", AgentEventKind::working, "/home/ada/projects/lumivale"}, Date{now - 42});
    book.apply({"codex", "b2", AgentEventKind::idle, "/home/ada/notes"}, Date{now - 1500});
    AppControllerProbe::setAgentBook(*controller, book);
    AppControllerProbe::setHookSeenAgents(*controller, {"claude"});

    // The command-line tool linked in a made-up home whose shell does not search ~/.local/bin.
    QTemporaryDir home;
    const std::filesystem::path root = home.path().toStdString();
    std::filesystem::create_directories(root / "share/lumivale/bin");
    std::ofstream(root / "share/lumivale/bin/lumivale") << "#!/bin/sh\n";
    std::filesystem::permissions(root / "share/lumivale/bin/lumivale", std::filesystem::perms::owner_all);
    CLILink link{root, (root / "share/lumivale/bin/lumivale").string()};
    link.install();

    SettingsRouter router;
    SettingsView view(router, {.controller = *controller,
                               .text = text,
                               .timers = executor,
                               .clock = [] { return Date{now}; },
                               .updater = nullptr,
                               .defaults = std::make_shared<defaults::InMemoryUserDefaults>(),
                               .hotKeyAvailable = [] { return true; },
                               .launchAtLogin = LaunchAtLogin(root / "autostart", "/usr/bin/lumivale-app", "Lumivale",
                                                              "lumivale.desktop"),
                               .link = link,
                               .shell = "/bin/bash",
                               .helperTab = nullptr});
    view.setWindowTitle(QString::fromStdString(text.tr("settings.title")));
    view.resize(560, 520);
    bool ok = true;
    for (const auto& info : settingsTabs()) {
        if (info.tab == SettingsTab::helper) continue; // the helper tab is drawn with the helper views
        router.setTab(info.tab);
        ok = save(view, folder,
                  QStringLiteral("settings-%1.png")
                      .arg(QString::fromUtf8(info.name.data(), qsizetype(info.name.size())))) &&
             ok;
    }
    // The agent section at the foot of the Auto tab.
    router.setTab(SettingsTab::automatic);
    if (auto* page = view.page(SettingsTab::automatic)->findChild<QScrollArea*>()) {
        view.show();
        QApplication::processEvents();
        page->verticalScrollBar()->setValue(page->verticalScrollBar()->maximum());
        ok = save(view, folder, QStringLiteral("settings-auto-agents.png")) && ok;
    }
    view.hide();

    HistoryView history(*controller, text);
    history.resize(900, 440);
    ok = save(history, folder, QStringLiteral("history.png")) && ok;
    controller->stopLoop();
    return ok;
}

} // namespace lumivale::app
