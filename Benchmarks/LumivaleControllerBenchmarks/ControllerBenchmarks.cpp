#include "LumivaleController/AppController.h"
#include "LumivaleController/Testing/AppControllerProbe.h"
#include "LumivaleController/Testing/EnglishText.h"
#include "LumivaleController/Testing/FakeHelperGateway.h"
#include "LumivaleController/Testing/FakeSnapshotProvider.h"
#include "LumivaleController/Testing/MemorySessionLogStore.h"
#include "LumivaleController/Testing/MemorySettingsStore.h"
#include "LumivaleController/Testing/RecordingNotifier.h"
#include "LumivaleController/Testing/RecordingProcessActivity.h"
#include "LumivaleController/Testing/RecordingStateReporter.h"
#include "Platform/SystemLog/CapturingLogSink.h"
#include "Platform/Timers/ManualTimerService.h"

#include <benchmark/benchmark.h>

#include <string>

namespace lumivale {
namespace {

const Date start{1'767'225'600};

// One full evaluation of a holding auto session: the reading, a status read every third tick,
// pruning the book, the engine, a renewal every sixth tick, the activity and the state report. The
// doubles answer at once; the book holds 64 agent sessions and the watch list 20 names.
void fullEvaluation(benchmark::State& state) {
    timers::ManualTimerService main;
    double wall = start.secondsSince1970;
    auto snapshots = std::make_shared<doubles::FakeSnapshotProvider>(main);
    snapshots->reading = SystemSnapshot{.batteryPercent = 80, .isOnAC = true, .hasBattery = true};
    auto gateway = std::make_shared<doubles::FakeHelperGateway>(main);
    Settings settings;
    settings.autoModeProcesses.clear();
    for (int i = 0; i < 20; ++i) settings.autoModeProcesses.push_back("tool-" + std::to_string(i));
    settings.maxSessionDuration = std::nullopt;
    settings.hookIntegratedAgents = {"claude"};
    snapshots->running = {"tool-3", "tool-17"};
    auto reporter = std::make_shared<doubles::RecordingStateReporter>();
    auto controller = AppController::create(
        main, snapshots, gateway, std::make_shared<doubles::MemorySettingsStore>(settings),
        std::make_shared<doubles::MemorySessionLogStore>(), std::make_shared<doubles::RecordingNotifier>(), nullptr,
        reporter, std::make_shared<doubles::RecordingProcessActivity>(), [&wall] { return Date{wall}; }, 1,
        doubles::englishText(), std::make_shared<CapturingLogSink>());
    // The book ages out after a day of ticks; it is filled again now and then to stay at 64.
    auto fillBook = [&](Date at) {
        AgentActivityBook book;
        for (int i = 0; i < 64; ++i)
            book.apply(AgentEvent{i % 2 ? "claude" : "codex", "session-" + std::to_string(i),
                                  i % 4 ? AgentEventKind::idle : AgentEventKind::working, "/home/u/project"},
                       at + i * 0.01);
        AppControllerProbe::setAgentBook(*controller, book);
    };
    fillBook(start);
    AppControllerProbe::setHookSeenAgents(*controller, {"claude"});
    {
        auto started = controller->setAuto(true);
        main.runPending();
    }
    std::int64_t ticks = 0;
    for (auto _ : state) {
        wall += 5;
        if (++ticks % 4096 == 0) fillBook(Date{wall});
        auto tick = controller->tick();
        main.runPending();
        benchmark::DoNotOptimize(tick.isReady());
        // Keep the doubles' records from growing without bound.
        if (gateway->calls.size() > 1000) gateway->calls.clear();
        if (snapshots->calls.size() > 1000) snapshots->calls.clear();
        if (reporter->published.size() > 1000) reporter->published.clear();
    }
    if (!controller->isHoldingLease()) state.SkipWithError("the session stopped holding");
}
BENCHMARK(fullEvaluation);

} // namespace
} // namespace lumivale
