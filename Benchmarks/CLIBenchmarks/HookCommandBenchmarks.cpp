// Every agent event runs `lumivale hook <agent>`, and the agent waits for it. This measures the
// program's wall time on a typical hook input, with the application listening, beside the cost of
// starting /bin/true; the ratio shows what the tool adds to a bare process start. LUMIVALE_CLI in
// the environment names another build of the tool to measure (an earlier one, for a comparison).
#include "LumivaleXPC/LumivaleBuildConfig.h"
#include "Platform/DistributedNotifications/ChannelFolder.h"
#include "Platform/DistributedNotifications/DatagramNotificationCenter.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Channel {
    Channel() {
        std::string pattern = "/tmp/lvb-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        runtime = pattern;
        center.emplace(runtime / lumivale::LumivaleBuildConfig::bundleID());
    }
    ~Channel() {
        center.reset();
        std::filesystem::remove_all(runtime);
    }
    std::filesystem::path runtime;
    std::optional<lumivale::notifications::DatagramNotificationCenter> center;
};

// Runs the program with the hook input on standard input and its output discarded; returns seconds.
double timedRun(const char* program, std::vector<std::string> arguments, const Channel& channel) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, LUMIVALE_HOOK_INPUT, O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv{const_cast<char*>(program)};
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::string runtime = "XDG_RUNTIME_DIR=" + channel.runtime.string();
    std::string path = "PATH=/usr/bin:/bin";
    char* envp[] = {runtime.data(), path.data(), nullptr};

    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, program, &actions, nullptr, argv.data(), envp) != 0) throw std::runtime_error("spawn failed");
    int status = 0;
    ::waitpid(pid, &status, 0);
    const auto end = std::chrono::steady_clock::now();
    posix_spawn_file_actions_destroy(&actions);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error(std::string(program) + " failed");
    return std::chrono::duration<double>(end - start).count();
}

void BM_HookClaudeBesideTrue(benchmark::State& state) {
    Channel channel;
    const char* cli = std::getenv("LUMIVALE_CLI") ? std::getenv("LUMIVALE_CLI") : LUMIVALE_CLI_PATH;
    double hookSeconds = 0, trueSeconds = 0;
    for (auto _ : state) {
        const double hook = timedRun(cli, {"hook", "claude"}, channel);
        trueSeconds += timedRun("/bin/true", {}, channel);
        hookSeconds += hook;
        state.SetIterationTime(hook);
        channel.center->dispatchPending(); // keep the receiver's queue from filling
    }
    if (channel.center->counts().dispatched == 0) state.SkipWithError("no event reached the listener");
    const auto runs = static_cast<double>(state.iterations());
    state.counters["hook_ms"] = hookSeconds / runs * 1e3;
    state.counters["true_ms"] = trueSeconds / runs * 1e3;
    state.counters["ratio"] = hookSeconds / trueSeconds;
}
BENCHMARK(BM_HookClaudeBesideTrue)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(300);

} // namespace

BENCHMARK_MAIN();
