// Every agent event runs `lumivale hook <agent>`, and the agent waits for it. This measures the
// program's wall time on a typical hook input, with the application listening, and the tool's bare
// start (`lumivale --version`), each beside the cost of starting /bin/true; the ratio shows what the
// tool adds to a bare process start. LUMIVALE_CLI in the environment names another build of the tool
// to measure (an earlier one, for a comparison).
#include "LumivaleXPC/LumivaleBuildConfig.h"
#include "Platform/DistributedNotifications/ChannelFolder.h"
#include "Platform/DistributedNotifications/DatagramNotificationCenter.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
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
    // As in a user's session: without HOME the tool looks the user up in the password database.
    std::string home = "HOME=" + channel.runtime.string();
    char* envp[] = {runtime.data(), path.data(), home.data(), nullptr};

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

double median(std::vector<double> values) {
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// The tool with `arguments`, and /bin/true, in turns; medians, since one slow start on a busy
// machine would weigh on a mean.
void besideTrue(benchmark::State& state, Channel& channel, const std::vector<std::string>& arguments,
                const char* counter) {
    const char* cli = std::getenv("LUMIVALE_CLI") ? std::getenv("LUMIVALE_CLI") : LUMIVALE_CLI_PATH;
    std::vector<double> toolSeconds, trueSeconds;
    for (auto _ : state) {
        toolSeconds.push_back(timedRun(cli, arguments, channel));
        trueSeconds.push_back(timedRun("/bin/true", {}, channel));
        state.SetIterationTime(toolSeconds.back());
        channel.center->dispatchPending(); // keep the receiver's queue from filling
    }
    if (toolSeconds.empty()) return;
    state.counters[counter] = median(toolSeconds) * 1e3;
    state.counters["true_ms"] = median(trueSeconds) * 1e3;
    state.counters["ratio"] = median(toolSeconds) / median(trueSeconds);
}

void BM_HookClaudeBesideTrue(benchmark::State& state) {
    Channel channel;
    besideTrue(state, channel, {"hook", "claude"}, "hook_ms");
    if (channel.center->counts().dispatched == 0) state.SkipWithError("no event reached the listener");
}
BENCHMARK(BM_HookClaudeBesideTrue)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(300);

// The tool's own start: `lumivale --version` does nothing else.
void BM_VersionBesideTrue(benchmark::State& state) {
    Channel channel;
    besideTrue(state, channel, {"--version"}, "version_ms");
}
BENCHMARK(BM_VersionBesideTrue)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1000);

} // namespace

BENCHMARK_MAIN();
