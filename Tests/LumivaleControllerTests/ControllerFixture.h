// A controller on virtual time with every port replaced by its test double. The wall clock is the
// manual timer service's clock plus a start date and an offset a test can move (a clock set back).
#pragma once

#include "LumivaleController/AppController.h"
#include "LumivaleController/L10n/Localizer.h"
#include "LumivaleController/Testing/EnglishText.h"
#include "LumivaleController/Testing/FakeAgentIntegrations.h"
#include "LumivaleController/Testing/FakeHelperGateway.h"
#include "LumivaleController/Testing/FakeSnapshotProvider.h"
#include "LumivaleController/Testing/MemorySessionLogStore.h"
#include "LumivaleController/Testing/MemorySettingsStore.h"
#include "LumivaleController/Testing/RecordingNotifier.h"
#include "LumivaleController/Testing/RecordingProcessActivity.h"
#include "LumivaleController/Testing/RecordingStateReporter.h"
#include "Platform/SystemLog/CapturingLogSink.h"
#include "Platform/Timers/ManualTimerService.h"

#include <gtest/gtest.h>

namespace lumivale::doubles {

using Op = FakeHelperGateway::Op;

class ControllerFixture : public ::testing::Test {
protected:
    static constexpr double startDate = 1767225600; // 2026-01-01T00:00:00Z

    timers::ManualTimerService main{0};
    double wallOffset = 0;
    std::shared_ptr<FakeSnapshotProvider> snapshots = std::make_shared<FakeSnapshotProvider>(main);
    std::shared_ptr<FakeHelperGateway> gateway = std::make_shared<FakeHelperGateway>(main);
    std::shared_ptr<MemorySettingsStore> settingsStore = std::make_shared<MemorySettingsStore>();
    std::shared_ptr<MemorySessionLogStore> logStore = std::make_shared<MemorySessionLogStore>();
    std::shared_ptr<RecordingNotifier> notifier = std::make_shared<RecordingNotifier>();
    std::shared_ptr<FakeAgentIntegrations> integrations = std::make_shared<FakeAgentIntegrations>();
    std::shared_ptr<RecordingStateReporter> reporter = std::make_shared<RecordingStateReporter>();
    std::shared_ptr<RecordingProcessActivity> activity = std::make_shared<RecordingProcessActivity>();
    std::shared_ptr<CapturingLogSink> logSink = std::make_shared<CapturingLogSink>();
    std::shared_ptr<AppController> controller;
    // The texts the controller (and, in the views' tests, every view) is made with: English unless
    // a test picks another language before make().
    Localizer texts = englishText();

    ControllerFixture() {
        snapshots->reading.hasBattery = true;
        snapshots->reading.batteryPercent = 90;
        snapshots->reading.isOnAC = true;
    }

    Date now() const { return Date{startDate + main.now() + wallOffset}; }

    AppController& make(bool withOptionalPorts = true) {
        controller = AppController::create(
            main, snapshots, gateway, settingsStore, logStore, notifier, withOptionalPorts ? integrations : nullptr,
            withOptionalPorts ? reporter : nullptr, withOptionalPorts ? activity : nullptr, [this] { return now(); },
            4242, texts, logSink);
        return *controller;
    }

    // Runs the posted work until the command's operation has finished (doubles without a delay).
    void run(async::Task<> task) {
        main.runPending();
        ASSERT_TRUE(task.isReady()) << "the operation is still suspended";
    }

    void TearDown() override {
        // Operations still waiting on a double finish here, so no coroutine outlives the test.
        if (controller) controller->stopLoop();
        controller.reset();
        main.advance(3600);
    }
};

} // namespace lumivale::doubles
