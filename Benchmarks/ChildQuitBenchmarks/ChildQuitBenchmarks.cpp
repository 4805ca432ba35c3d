// How long quitting waits for the application's children: a ChildRunner with children still
// running is destroyed, which stops each child's process group (SIGTERM, then SIGKILL once the
// group is empty or the 2 s grace is over) and reaps them. The cases: 32 children that end at
// SIGTERM, one that does, and one that ignores it and is killed when the grace is over. Every look
// at the groups reads the state of every process on the machine, so each case runs on the machine
// as it is and again with idle `sleep` processes added until the machine has --machine_processes
// (default 1,800). Each repetition is one quit (--quits, default 10); the figures are the median
// and the maximum of them.
#include "LumivaleAppKit/Processes/ChildRun.h"
#include "Platform/ProcessInspection/ProcFSInspector.h"
#include "Platform/Timers/PollEventLoop.h"

#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace lumivale;
namespace fs = std::filesystem;

std::size_t machineProcesses() { return process::ProcFSInspector().processIDs().size(); }

// Idle processes that only lengthen the machine's process table: `sleep`s that are killed and
// reaped when this goes, and that die with this program should it end first.
class IdleProcesses {
public:
    explicit IdleProcesses(std::size_t count) {
        const pid_t parent = ::getpid();
        for (std::size_t i = 0; i < count; ++i) {
            const pid_t child = ::fork();
            if (child < 0) break;
            if (child == 0) {
                if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(1);
                ::execl("/bin/sleep", "sleep", "3600", static_cast<char*>(nullptr));
                ::_exit(127);
            }
            children_.push_back(child);
        }
    }
    ~IdleProcesses() {
        for (const pid_t child : children_) ::kill(child, SIGKILL);
        for (const pid_t child : children_) ::waitpid(child, nullptr, 0);
    }
    IdleProcesses(const IdleProcesses&) = delete;
    IdleProcesses& operator=(const IdleProcesses&) = delete;
    std::size_t size() const { return children_.size(); }

private:
    std::vector<pid_t> children_;
};

// Each child appends its process ID to the file named by $0 and says "up" (which wakes the loop)
// once it runs as it will when the quit comes.
constexpr const char* endsAtTermination = "echo $$ >> \"$0\"; echo up; exec sleep 300";
constexpr const char* ignoresTermination = "trap '' TERM; echo $$ >> \"$0\"; echo up; exec sleep 300";

std::size_t linesIn(const fs::path& file) {
    std::ifstream text(file);
    return static_cast<std::size_t>(std::count(std::istreambuf_iterator<char>(text), {}, '\n'));
}

void quit(benchmark::State& state, int children, const char* script) {
    char pattern[] = "/tmp/lumivale-quit-XXXXXX";
    if (!::mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
    const fs::path folder = pattern;
    std::size_t processes = 0;
    for (auto _ : state) {
        const fs::path ready = folder / "ready";
        fs::remove(ready);
        timers::PollEventLoop loop;
        std::optional<ChildRunner> runner(std::in_place, loop);
        for (int i = 0; i < children; ++i)
            runner->start("/bin/sh", {"-c", script, ready.string()}, std::nullopt, [](auto) {});
        loop.runUntil([&] { return linesIn(ready) == static_cast<std::size_t>(children); });
        processes = machineProcesses();
        const auto start = std::chrono::steady_clock::now();
        runner.reset();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    fs::remove_all(folder);
    state.counters["processes"] = static_cast<double>(processes);
}

double largest(const std::vector<double>& values) { return *std::max_element(values.begin(), values.end()); }

void registerQuits(int quits) {
    const auto add = [&](const char* name, int children, const char* script) {
        benchmark::RegisterBenchmark(name, quit, children, script)
            ->UseManualTime()
            ->Iterations(1)
            ->Repetitions(quits)
            ->ComputeStatistics("max", largest)
            ->ReportAggregatesOnly()
            ->Unit(benchmark::kMillisecond);
    };
    add("Quit/32ChildrenEndingAtTermination", 32, endsAtTermination);
    add("Quit/OneChildEndingAtTermination", 1, endsAtTermination);
    add("Quit/OneChildIgnoringTermination", 1, ignoresTermination);
}

// Runs the quits in a child process: the library runs its benchmarks only once per process.
void runQuitsInChild(int quits) {
    std::cout.flush();
    const pid_t child = ::fork();
    if (child == 0) {
        registerQuits(quits);
        benchmark::RunSpecifiedBenchmarks();
        std::cout.flush();
        ::_exit(0);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || status != 0)
        std::cout << "-- the quits ended with status " << status << "\n";
}

} // namespace

int main(int argc, char** argv) {
    std::size_t wanted = 1800;
    int quits = 10;
    std::vector<char*> arguments;
    for (int i = 0; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument.starts_with("--machine_processes=")) wanted = static_cast<std::size_t>(std::atol(argv[i] + 20));
        else if (argument.starts_with("--quits=")) quits = std::max(1, std::atoi(argv[i] + 8));
        else arguments.push_back(argv[i]);
    }
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());

    std::cout << "-- the machine as it is: " << machineProcesses() << " processes" << std::endl;
    runQuitsInChild(quits);
    {
        const std::size_t present = machineProcesses();
        const IdleProcesses idle(wanted > present ? wanted - present : 0);
        std::cout << "-- with " << idle.size() << " idle processes more: " << machineProcesses() << " processes"
                  << std::endl;
        runQuitsInChild(quits);
    }
    benchmark::Shutdown();
    return 0;
}
