// The helper's engine runs on every tick and every client request, on the daemon's main thread.
#include "LumivaleCore/HelperEngine.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

namespace lumivale {
namespace {

const PowerSnapshot heldMachine{
    .batteryPercent = 80, .isOnAC = true, .hasBattery = true, .lidClosed = true, .sleepDisabled = true};

// 16 live leases, the most the daemon allows, expiring between 100 s and 115 s; a user each, as no
// user alone may take all of them.
HelperEngine engineWith16Leases() {
    HelperEngine engine{HelperPolicy(HelperPolicy::daemonSettings), LeaseBook()};
    for (int i = 0; i < 16; ++i)
        engine.acquire("org.lumivale.client-" + std::to_string(i), 1000 + i, 100 + i, "Keeping awake for a build",
                       heldMachine, MonotonicInstant{0}, static_cast<std::uint32_t>(1000 + i));
    return engine;
}

void BM_TickWith16LiveLeases(benchmark::State& state) {
    auto engine = engineWith16Leases();
    for (auto _ : state) benchmark::DoNotOptimize(engine.tick(heldMachine, MonotonicInstant{50}));
}
BENCHMARK(BM_TickWith16LiveLeases);

// A client re-acquiring its live lease beside 15 others: the common request.
void BM_AcquireWith16LiveLeases(benchmark::State& state) {
    auto engine = engineWith16Leases();
    for (auto _ : state)
        benchmark::DoNotOptimize(engine.acquire("org.lumivale.client-7", 1007, 90, "Keeping awake for a build",
                                                heldMachine, MonotonicInstant{50}, 1007));
}
BENCHMARK(BM_AcquireWith16LiveLeases);

// A new lease as the 16th: release then acquire, so each acquire counts the other live leases.
void BM_ReleaseAndAcquireSixteenthLease(benchmark::State& state) {
    auto engine = engineWith16Leases();
    for (auto _ : state) {
        engine.release("org.lumivale.client-15", 1015, false, false, heldMachine, MonotonicInstant{50});
        benchmark::DoNotOptimize(engine.acquire("org.lumivale.client-15", 1015, 90, "Keeping awake for a build",
                                                heldMachine, MonotonicInstant{50}, 1015));
    }
}
BENCHMARK(BM_ReleaseAndAcquireSixteenthLease);

} // namespace
} // namespace lumivale
