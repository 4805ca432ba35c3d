// The popover (idle, holding with a timer, auto mode with agents, helper missing, a warning) and
// the onboarding window, rendered with a controller on test doubles: for the README and for a look.
#include "PopoverScreenshots.h"

#include "LumivaleApp/HelperSetup/HelperSettings.h"
#include "LumivaleApp/Onboarding/OnboardingView.h"
#include "LumivaleApp/Popover/MenuContentView.h"
#include "LumivaleApp/Shell/QtMainExecutor.h"
#include "LumivaleApp/Tray/PopoverPanel.h"
#include "LumivaleController/Testing/AppControllerProbe.h"
#include "LumivaleController/Testing/FakeAgentIntegrations.h"
#include "LumivaleController/Testing/FakeHelperGateway.h"
#include "LumivaleController/Testing/FakeSnapshotProvider.h"
#include "LumivaleController/Testing/MemorySessionLogStore.h"
#include "LumivaleController/Testing/MemorySettingsStore.h"
#include "LumivaleController/Testing/RecordingNotifier.h"
#include "Platform/UserDefaults/InMemoryUserDefaults.h"

#include <QApplication>

namespace lumivale::app {

namespace {

constexpr double now = 1767261600; // 2026-01-01 10:00 UTC

class ShownInstaller final : public PrivilegedInstaller {
public:
    bool isAvailable() const override { return true; }
    async::Task<PrivilegedRunOutcome> run(HelperSetupAction) override { co_return PrivilegedRunOutcome::succeeded(""); }
};

void settle(async::Task<> task) {
    while (!task.isReady()) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

bool save(QWidget& widget, const QDir& folder, const QString& name) {
    widget.show();
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    widget.adjustSize();
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    const bool ok = widget.grab().save(folder.filePath(name));
    widget.hide();
    return ok;
}

struct Scene {
    QtMainExecutor executor;
    std::shared_ptr<doubles::FakeSnapshotProvider> snapshots =
        std::make_shared<doubles::FakeSnapshotProvider>(executor);
    std::shared_ptr<doubles::FakeHelperGateway> gateway = std::make_shared<doubles::FakeHelperGateway>(executor);
    std::shared_ptr<doubles::FakeAgentIntegrations> integrations = std::make_shared<doubles::FakeAgentIntegrations>();
    std::shared_ptr<defaults::InMemoryUserDefaults> defaults = std::make_shared<defaults::InMemoryUserDefaults>();
    double offset = 0;
    std::shared_ptr<AppController> controller;
    std::unique_ptr<HelperSetupModel> setup;

    const Localizer& text;

    explicit Scene(const Localizer& shownText) : text(shownText) {
        snapshots->reading.hasBattery = true;
        snapshots->reading.batteryPercent = 76;
        snapshots->reading.isOnAC = false;
        snapshots->reading.lidClosed = false;
        controller = AppController::create(
            executor, snapshots, gateway, std::make_shared<doubles::MemorySettingsStore>(),
            std::make_shared<doubles::MemorySessionLogStore>(), std::make_shared<doubles::RecordingNotifier>(),
            integrations, nullptr, nullptr, [this] { return Date{now + offset}; }, 1, text);
        setup = std::make_unique<HelperSetupModel>(HelperSetupModel::Dependencies{
            .installer = std::make_shared<ShownInstaller>(),
            .refresh = [this]() -> async::Task<HelperReachability> {
                co_return HelperReachability(controller->helper());
            },
            .sleep = [](double) -> async::Task<void> { co_return; },
            .verifyAttempts = 1,
            .approvalAttempts = 1,
            .willRun = {},
            .legacyHelperInstalled = [] { return false; },
            .appVersion = "1.0.0",
            .logSink = nullptr,
            .text = text,
        });
    }
    ~Scene() { controller->stopLoop(); }

    // The popover as it opens beside a tray icon: the content in its panel, with the panel's edge.
    std::unique_ptr<PopoverPanel> popover() {
        auto panel = std::make_unique<PopoverPanel>(PopoverPanel::Style::popup, [this] {
            return new MenuContentView(*controller, *setup, text,
                                       MenuContentView::Environment{.defaults = defaults,
                                                                    .navigation = {},
                                                                    .hasUpdater = false,
                                                                    .clock = [this] { return Date{now + offset}; },
                                                                    .reduceMotion = [] { return true; }});
        });
        panel->showNear(QRect(0, 0, 22, 22));
        return panel;
    }
};

} // namespace

bool renderPopoverScreenshots(const QDir& folder, const Localizer& text) {
    bool ok = true;
    {
        Scene scene(text);
        settle(scene.controller->refreshHelper());
        settle(scene.controller->tick());
        auto view = scene.popover();
        ok = save(*view, folder, "popover-idle.png") && ok;

        HelperSettings helperTab(*scene.controller, *scene.setup, text,
                                 {.showOnboarding = {},
                                  .defaults = scene.defaults.get(),
                                  .timers = scene.executor,
                                  .installCommand = HelperSettings::manualInstallCommand()});
        helperTab.setFixedSize(560, 400); // the settings window's page size
        ok = save(helperTab, folder, "settings-helper.png") && ok;

        scene.defaults->set("quickTimer", 60);
        settle(scene.controller->startTimer(60));
        scene.offset = 754;
        ok = save(*view, folder, "popover-holding.png") && ok;

        // Battery close to the floor while holding: a warning, and the release failed once.
        scene.snapshots->reading.batteryPercent = 23;
        settle(scene.controller->tick());
        ok = save(*view, folder, "popover-warning.png") && ok;
    }
    {
        Scene scene(text);
        scene.snapshots->reading.isOnAC = true;
        scene.snapshots->running = {"cargo"};
        scene.integrations->states.insert_or_assign(AgentIntegration::claude,
                                                    HookInstallState::installed("/usr/bin/lumivale hook claude"));
        scene.integrations->states.insert_or_assign(
            AgentIntegration::codex, HookInstallState::partial("/usr/bin/lumivale hook codex", {"Stop"}));
        settle(scene.controller->refreshHelper());
        scene.controller->editSettings([](Settings& s) { s.autoModeProcesses = {"cargo", "make", "claude"}; });
        scene.controller->refreshIntegrations();
        AgentActivityBook book;
        book.apply({"claude", "a1", AgentEventKind::working, "/home/ada/projects/lumivale"}, Date{now - 42});
        book.apply({"codex", "b2", AgentEventKind::idle, "/home/ada/notes"}, Date{now - 600});
        AppControllerProbe::setAgentBook(*scene.controller, book);
        AppControllerProbe::setHookSeenAgents(*scene.controller, {"claude"});
        settle(scene.controller->setAuto(true));
        auto view = scene.popover();
        ok = save(*view, folder, "popover-auto.png") && ok;
    }
    {
        Scene scene(text);
        scene.gateway->failAll(HelperErrorCode::connectionFailed);
        settle(scene.controller->refreshHelper());
        settle(scene.controller->tick());
        auto view = scene.popover();
        ok = save(*view, folder, "popover-helper-missing.png") && ok;

        OnboardingView onboarding(*scene.controller, *scene.setup, text,
                                  {.launchAtLogin = nullptr, .defaults = scene.defaults.get(), .onDone = {}});
        ok = save(onboarding, folder, "onboarding.png") && ok;
    }
    return ok;
}

} // namespace lumivale::app
