// The views' test bed: a controller on virtual time over its doubles (see the controller tests'
// fixture), a setup model over a scripted installer, user defaults in memory and the English texts.
#pragma once

#include "LumivaleControllerTests/ControllerFixture.h"
#include "LumivaleCore/Version.h"

#include "LumivaleAppKit/HelperInstallation/HelperSetupModel.h"
#include "LumivaleController/Async/Sleep.h"
#include "LumivaleController/L10n/Localizer.h"
#include "LumivaleController/Testing/EnglishText.h"
#include "Platform/UserDefaults/InMemoryUserDefaults.h"

namespace lumivale::app::testing {

inline const Localizer& english() { return doubles::englishText(); }

class ScriptedInstaller final : public PrivilegedInstaller {
public:
    explicit ScriptedInstaller(timers::MainExecutor& main) : main_(main) {}

    bool available = true;
    bool approval = false;
    bool systemApproval = false;
    PrivilegedRunOutcome outcome = PrivilegedRunOutcome::succeeded("ok");
    double runSeconds = 0;
    std::vector<HelperSetupAction> runs;

    bool isAvailable() const override { return available; }
    bool requiresApproval() const override { return approval; }
    bool updatesWithoutPrompt() const override { return systemApproval; }
    bool supportsLegacyReplacement() const override { return true; }
    async::Task<PrivilegedRunOutcome> run(HelperSetupAction action) override {
        runs.push_back(action);
        if (runSeconds > 0) co_await async::sleep(main_, runSeconds);
        co_return PrivilegedRunOutcome(outcome);
    }

private:
    timers::MainExecutor& main_;
};

class ViewFixture : public doubles::ControllerFixture {
protected:
    std::shared_ptr<ScriptedInstaller> installer = std::make_shared<ScriptedInstaller>(main);
    bool legacyHelper = false;
    std::shared_ptr<defaults::InMemoryUserDefaults> defaultsStore = std::make_shared<defaults::InMemoryUserDefaults>();
    defaults::InMemoryUserDefaults& defaults = *defaultsStore;
    std::unique_ptr<HelperSetupModel> setup;

    // The controller and the setup model; the model re-reads the helper through the controller.
    void makeViews() {
        make();
        setup = std::make_unique<HelperSetupModel>(HelperSetupModel::Dependencies{
            .installer = installer,
            .refresh = [this]() -> async::Task<HelperReachability> {
                co_await controller->refreshHelper();
                co_return HelperReachability(controller->helper());
            },
            .sleep = [this](double seconds) -> async::Task<void> { co_await async::sleep(main, seconds); },
            .verifyAttempts = 2,
            .approvalAttempts = 2,
            .willRun = {},
            .legacyHelperInstalled = [this] { return legacyHelper; },
            .appVersion = std::string(LumivaleCore::version),
            .logSink = logSink,
            .text = texts,
        });
    }

    // Reads the helper once, as the launch does.
    void refreshHelper() { run(controller->refreshHelper()); }

    void TearDown() override {
        main.advance(3600);
        setup.reset();
        ControllerFixture::TearDown();
    }
};

} // namespace lumivale::app::testing
