#include "LumivaleCore/AgentActivityBook.h"
#include "LumivaleCore/SessionEngine.h"

#include <benchmark/benchmark.h>

#include <string>

namespace lumivale {
namespace {

const Date start{1'000'000};

std::vector<AgentActivity> agentSessions(int count) {
    AgentActivityBook book;
    for (int i = 0; i < count; ++i)
        book.apply(AgentEvent{"claude", "session-" + std::to_string(i), AgentEventKind::working, "/home/u/project"},
                   start + i);
    return book.sessions();
}

// One tick of a holding manual session on battery, with warnings to build.
void evaluateManualHolding(benchmark::State& state) {
    Session session(SessionMode::manual());
    session.start(start);
    const SystemSnapshot snapshot{
        .batteryPercent = 24, .isOnAC = false, .thermal = ThermalLevel::fair, .hasBattery = true};
    const Settings settings = Settings().validated();
    double offset = 0;
    for (auto _ : state) {
        auto evaluation = SessionEngine::evaluate(session, snapshot, settings, {}, start + (offset += 5));
        benchmark::DoNotOptimize(evaluation);
    }
}
BENCHMARK(evaluateManualHolding);

// The costliest tick: auto mode with the default watch list, running processes that do not match,
// and 64 agent sessions of which none is active, so every rule is looked at.
void evaluateAutoModeWorstCase(benchmark::State& state) {
    Session session(SessionMode::automatic());
    session.start(start);
    SystemSnapshot snapshot{.batteryPercent = 80, .isOnAC = true, .hasBattery = true};
    for (int i = 0; i < 20; ++i) snapshot.runningProcesses.insert("process-" + std::to_string(i));
    Settings settings = Settings().validated();
    settings.hookIntegratedAgents = {"claude", "codex"};
    auto agents = agentSessions(64);
    for (auto& agent : agents) agent.state = AgentState::idle;
    for (auto _ : state) {
        auto evaluation = SessionEngine::evaluate(session, snapshot, settings, agents, start + 100);
        benchmark::DoNotOptimize(evaluation);
    }
}
BENCHMARK(evaluateAutoModeWorstCase);

// Applying an event to a full book: a known session (update) and a new one (append and evict).
void applyToFullBook(benchmark::State& state) {
    AgentActivityBook book;
    for (int i = 0; i < 64; ++i)
        book.apply(AgentEvent{"claude", "session-" + std::to_string(i), AgentEventKind::working, std::nullopt},
                   start + i);
    const bool newSession = state.range(0) != 0;
    int counter = 0;
    for (auto _ : state) {
        const std::string id = newSession ? "new-" + std::to_string(counter++) : "session-63";
        book.apply(AgentEvent{"claude", id, AgentEventKind::heartbeat, std::nullopt}, start + 100 + counter);
        benchmark::DoNotOptimize(book);
    }
}
BENCHMARK(applyToFullBook)->Arg(0)->Arg(1)->ArgNames({"newSession"});

} // namespace
} // namespace lumivale
