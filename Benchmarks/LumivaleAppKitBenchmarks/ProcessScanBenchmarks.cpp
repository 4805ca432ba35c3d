// One full scan for 20 watched names, beside a naive scan that reads the executable and the
// arguments of every process, over a fixture /proc of 3,000 processes and over the live /proc,
// the latter also with 3,000 extra sleeping processes of the scanning user and of another user.
// The scan runs twice: over the plain inspector, and over the application's scanning inspector,
// which keeps what it may between scans (repeated as every 5 s in the application).
//
// The live scans run as an unprivileged user, as the application does: started as root, the
// program runs them in a child that takes --live_uid (default 40000) and starts the extra
// processes as that user and as nobody. The extra processes are `cat` reading a pipe that only
// this program holds open, so they end by themselves when it closes the pipe or dies.
#include "LumivaleAppKit/Processes/ProcessMatcher.h"
#include "LumivaleAppKit/Processes/ProcessScanner.h"
#include "LumivaleCore/Settings.h"
#include "Platform/ProcessInspection/ProcArgs.h"
#include "Platform/ProcessInspection/ProcFSInspector.h"
#include "Platform/ProcessInspection/ScanningProcFSInspector.h"

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace lumivale;
namespace fs = std::filesystem;

std::set<std::string> watchedNames() {
    std::set<std::string> names(Settings::defaultAutoModeProcesses().begin(),
                                Settings::defaultAutoModeProcesses().end());
    names.insert("gradle");
    names.insert("bazel");
    return names; // 20
}

// ---- The baseline: every process's executable and whole argument buffer, by absolute path. ----

std::optional<std::string> readWhole(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string bytes;
    char buffer[4096];
    ssize_t count;
    while ((count = ::read(fd, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<std::size_t>(count));
    ::close(fd);
    if (count < 0) return std::nullopt;
    return bytes;
}

std::set<std::string> naiveScan(const std::set<std::string>& watched, const std::string& root) {
    std::set<std::string> running;
    DIR* folder = ::opendir(root.c_str());
    if (!folder) return running;
    while (const dirent* entry = ::readdir(folder)) {
        pid_t pid = 0;
        const char* end = entry->d_name + std::strlen(entry->d_name);
        if (std::from_chars(entry->d_name, end, pid).ptr != end || pid <= 0) continue;
        const std::string base = root + "/" + entry->d_name;
        ProcessRecord record;
        char target[4096];
        const ssize_t length = ::readlink((base + "/exe").c_str(), target, sizeof target);
        if (length > 0) record.path = std::string(target, static_cast<std::size_t>(length));
        if (auto cmdline = readWhole(base + "/cmdline")) record.argv = process::ProcArgs::parse(*cmdline);
        running.merge(ProcessMatcher::matches(record, watched));
    }
    ::closedir(folder);
    return running;
}

std::size_t countProcesses(const std::string& root) { return process::ProcFSInspector(root).processIDs().size(); }

template <class Inspector> void scanBenchmark(benchmark::State& state, const std::string& root) {
    const auto watched = watchedNames();
    const Inspector inspector(root);
    std::size_t found = 0;
    for (auto _ : state) {
        auto running = ProcessScanner::runningWatched(watched, inspector);
        found = running.size();
        benchmark::DoNotOptimize(running);
    }
    state.counters["processes"] = static_cast<double>(countProcesses(root));
    state.counters["found"] = static_cast<double>(found);
    state.counters["per_process"] =
        benchmark::Counter(static_cast<double>(countProcesses(root)),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void naiveBenchmark(benchmark::State& state, const std::string& root) {
    const auto watched = watchedNames();
    std::size_t found = 0;
    for (auto _ : state) {
        auto running = naiveScan(watched, root);
        found = running.size();
        benchmark::DoNotOptimize(running);
    }
    state.counters["processes"] = static_cast<double>(countProcesses(root));
    state.counters["found"] = static_cast<double>(found);
    state.counters["per_process"] =
        benchmark::Counter(static_cast<double>(countProcesses(root)),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void registerPair(const std::string& label, const std::string& root) {
    benchmark::RegisterBenchmark(("Scan/" + label).c_str(), scanBenchmark<process::ProcFSInspector>, root)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("ScanKept/" + label).c_str(), scanBenchmark<process::ScanningProcFSInspector>, root)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("NaiveScan/" + label).c_str(), naiveBenchmark, root)->Unit(benchmark::kMillisecond);
}

// ---- The fixture: 3,000 processes of a busy desktop. ----

void writeProcess(const fs::path& root, int pid, const std::optional<std::string>& exe, const std::string& comm,
                  const std::vector<std::string>& argv) {
    const auto folder = root / std::to_string(pid);
    fs::create_directories(folder);
    if (exe) fs::create_symlink(*exe, folder / "exe");
    std::ofstream(folder / "comm") << comm << "\n";
    std::ofstream cmdline(folder / "cmdline", std::ios::binary);
    for (const auto& argument : argv) cmdline << argument << '\0';
}

void buildFixture(const fs::path& root, int count) {
    std::mt19937 random(14);
    const std::vector<std::pair<std::string, std::string>> programs = {
        {"/usr/bin/bash", "bash"},
        {"/usr/lib/systemd/systemd-journald", "systemd-journal"},
        {"/usr/bin/gnome-shell", "gnome-shell"},
        {"/usr/lib/firefox-esr/firefox-esr", "Isolated Web Co"},
        {"/usr/share/code/code", "code"},
        {"/usr/bin/pipewire", "pipewire"},
        {"/usr/sbin/sshd", "sshd"},
        {"/usr/bin/ssh-agent", "ssh-agent"},
        {"/usr/bin/dbus-daemon", "dbus-daemon"},
        {"/usr/bin/make", "make"},
        {"/usr/bin/cc1plus", "cc1plus"},
        {"/usr/bin/git", "git"},
        {"/usr/bin/tmux", "tmux: server"}};
    const std::string longOption(1500, 'x'); // browsers and editors carry long command lines
    for (int i = 0; i < count; ++i) {
        const int pid = 100 + i;
        const auto kind = static_cast<unsigned>(random() % 100);
        if (kind < 15) {
            writeProcess(root, pid, std::nullopt, "kworker/" + std::to_string(i % 8) + ":" + std::to_string(i), {});
        } else if (kind < 30) {
            // Another user's process: its executable cannot be followed, its arguments can be read.
            const auto& [exe, comm] = programs[random() % programs.size()];
            writeProcess(root, pid, std::nullopt, comm, {exe, "--user-session", "--flag=" + std::to_string(i)});
        } else if (kind < 40) {
            writeProcess(root, pid, "/usr/bin/node", "node",
                         {"node", "/usr/lib/node_modules/tool-" + std::to_string(i % 40) + "/bin/cli.js", "serve"});
        } else if (kind < 45) {
            writeProcess(root, pid, "/usr/bin/python3.11", "python3.11",
                         {"python3.11", "-m", "module_" + std::to_string(i % 30), "--port", "8000"});
        } else if (kind < 48) {
            writeProcess(root, pid, "/usr/bin/node", "node",
                         {"/usr/share/code/code",
                          "/home/u/.vscode/extensions/ms-python-" + std::to_string(i) + "/server.js", "--stdio",
                          "--clientProcessId=" + std::to_string(i)});
        } else {
            const auto& [exe, comm] = programs[random() % programs.size()];
            std::vector<std::string> argv{exe, "--type=renderer", "--lang=en-US"};
            if (random() % 4 == 0) argv.push_back("--enable-features=" + longOption);
            writeProcess(root, pid, exe, comm, argv);
        }
    }
    // The tools people watch, a few times over.
    writeProcess(root, 9001, "/usr/bin/node", "claude", {"claude"});
    writeProcess(root, 9002, "/home/u/.cargo/bin/cargo", "cargo", {"cargo", "build", "--release"});
    writeProcess(root, 9003, "/usr/bin/python3.12", "python3.12", {"python3.12", "/home/u/.local/bin/aider"});
    writeProcess(root, 9004, "/home/u/.local/share/goose/versions/1.2.0", "1.2.0", {"goose"});
}

// ---- Extra live processes. ----

class Sleepers {
public:
    // `count` processes of `uid` that block reading a pipe that only this object holds open.
    Sleepers(int count, uid_t uid, gid_t gid) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
        writeEnd_ = ends[1];
        for (int i = 0; i < count; ++i) {
            const pid_t child = ::fork();
            if (child < 0) break;
            if (child == 0) {
                ::dup2(ends[0], STDIN_FILENO);
                if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 || ::setresuid(uid, uid, uid) != 0)
                    ::_exit(126);
                ::execl("/usr/bin/cat", "cat", static_cast<char*>(nullptr));
                ::_exit(127);
            }
            children_.push_back(child);
        }
        ::close(ends[0]);
    }
    ~Sleepers() {
        ::close(writeEnd_); // every cat reads the end of its input and exits
        for (const pid_t child : children_) ::waitpid(child, nullptr, 0);
    }
    std::size_t size() const { return children_.size(); }

private:
    int writeEnd_ = -1;
    std::vector<pid_t> children_;
};

// Runs the scan and the baseline over `root` in a child process, as `uid` when one is given; the
// library runs its benchmarks only once per process.
void runInChild(const std::string& label, const std::string& root, const std::optional<uid_t>& uid) {
    std::cout.flush();
    const pid_t child = ::fork();
    if (child == 0) {
        if (uid && (::setgroups(0, nullptr) != 0 || ::setresgid(*uid, *uid, *uid) != 0 ||
                    ::setresuid(*uid, *uid, *uid) != 0)) {
            std::perror("dropping privileges");
            ::_exit(1);
        }
        registerPair(label, root);
        benchmark::RunSpecifiedBenchmarks();
        std::cout.flush();
        ::_exit(0);
    }
    int status = 0;
    if (child > 0 && ::waitpid(child, &status, 0) == child && status != 0)
        std::cout << "-- the run of " << label << " ended with status " << status << "\n";
}

void runLive(const std::string& label, int extra, std::optional<uid_t> sleeperUID,
             const std::optional<uid_t>& scanUID) {
    std::optional<Sleepers> sleepers;
    if (sleeperUID) {
        sleepers.emplace(extra, *sleeperUID, static_cast<gid_t>(*sleeperUID));
        std::cout << "-- " << sleepers->size() << " extra processes of uid " << *sleeperUID << "\n";
    }
    runInChild(label, "/proc", scanUID);
}

} // namespace

int main(int argc, char** argv) {
    uid_t liveUID = 40000;
    int extra = 3000;
    std::vector<char*> arguments;
    for (int i = 0; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument.starts_with("--live_uid=")) liveUID = static_cast<uid_t>(std::atoi(argv[i] + 11));
        else if (argument.starts_with("--extra=")) extra = std::atoi(argv[i] + 8);
        else arguments.push_back(argv[i]);
    }
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());

    const bool root = ::geteuid() == 0;
    const uid_t scanUID = root ? liveUID : ::geteuid();
    constexpr uid_t nobody = 65534;

    {
        char pattern[] = "/tmp/lumivale-proc-XXXXXX";
        if (!::mkdtemp(pattern)) return 1;
        const fs::path fixture = pattern;
        buildFixture(fixture, 3000);
        runInChild("fixture3000", fixture.string(), std::nullopt);
        fs::remove_all(fixture);
    }

    const std::optional<uid_t> dropTo = root ? std::optional<uid_t>(liveUID) : std::nullopt;
    runLive("live", 0, std::nullopt, dropTo);
    runLive("live+3000own", extra, scanUID, dropTo);
    if (root) runLive("live+3000other", extra, nobody, dropTo);
    else std::cout << "-- not root: no processes of another user can be started\n";
    benchmark::Shutdown();
    return 0;
}
