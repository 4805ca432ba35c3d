// Measures how many writes of another program the hook installer loses when that program keeps
// rewriting the same configuration file while the installer installs and removes the hooks:
//
//   HookWriterRace [SECONDS] [in-place|renaming] [PAUSE_µs]      (defaults: 30, in-place, 200)
//
// The other program runs in its own process. Each round it reads the file, appends its next number
// to its own list and writes the file back, either in place (truncate, then two writes) or by
// renaming a new file over it, then pauses (200 µs by default). A write of its own that is missing from the
// list it reads next was lost to the installer; a missing "user" key means the user's keys were
// lost. The installer alternates install and uninstall as fast as it can.
#include "LumivaleIntegrations/HookConfigError.h"
#include "LumivaleIntegrations/HookInstaller.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

namespace {

using namespace lumivale;

volatile sig_atomic_t stopping = 0;

std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct WriterCounts {
    long writes = 0;
    long lost = 0;     // own writes missing from the next read
    long userLost = 0; // reads without the user's key
};

WriterCounts runWriter(const std::filesystem::path& file, bool inPlace, long pause) {
    WriterCounts counts;
    long previous = 0;
    while (!stopping) {
        JSONValue root;
        try {
            root = JSONValue::parse(readAll(file));
        } catch (const std::exception&) {
            continue; // caught between a rename's steps of the installer: read again
        }
        if (!root.isObject()) continue;
        if (!root.find("user")) {
            ++counts.userLost;
            root.set("user", JSONValue::string("keeps this"));
        }
        const auto* list = root.find("writer");
        auto numbers = list && list->arrayValue() ? *list->arrayValue() : JSONValue::Array{};
        if (previous > 0 && (numbers.empty() || numbers.back() != JSONValue::number(std::to_string(previous))))
            ++counts.lost;
        const long next = previous + 1;
        numbers.push_back(JSONValue::number(std::to_string(next)));
        root.set("writer", JSONValue::array(std::move(numbers)));
        const std::string bytes = root.prettyPrinted();
        if (inPlace) {
            const int fd = ::open(file.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
            if (fd < 0) continue;
            const auto half = bytes.size() / 2;
            bool complete = ::write(fd, bytes.data(), half) == static_cast<ssize_t>(half);
            sched_yield();
            complete = complete && ::write(fd, bytes.data() + half, bytes.size() - half) ==
                                       static_cast<ssize_t>(bytes.size() - half);
            ::close(fd);
            if (!complete) continue;
        } else {
            const auto temporary = file.parent_path() / "writer.tmp";
            std::ofstream(temporary, std::ios::binary | std::ios::trunc) << bytes;
            std::filesystem::rename(temporary, file);
        }
        previous = next;
        ++counts.writes;
        std::this_thread::sleep_for(std::chrono::microseconds(pause));
    }
    return counts;
}

} // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 30;
    const bool inPlace = argc <= 2 || std::strcmp(argv[2], "renaming") != 0;
    const long pause = argc > 3 ? std::atol(argv[3]) : 200;

    char pattern[] = "/tmp/lumivale-race-XXXXXX";
    if (!::mkdtemp(pattern)) return 2;
    const std::filesystem::path folder = pattern;
    const auto file = folder / "settings.json";
    std::ofstream(file) << "{\"user\": \"keeps this\"}\n";

    int results[2];
    if (::pipe(results) != 0) return 2;
    const pid_t writer = ::fork();
    if (writer == 0) {
        ::close(results[0]);
        struct sigaction stop {};
        stop.sa_handler = [](int) { stopping = 1; };
        ::sigaction(SIGTERM, &stop, nullptr);
        const WriterCounts counts = runWriter(file, inPlace, pause);
        ::_exit(::write(results[1], &counts, sizeof counts) == static_cast<ssize_t>(sizeof counts) ? 0 : 1);
    }
    ::close(results[1]);

    HookInstaller hooks(AgentIntegration::claude, file, [](const std::string&) { return true; });
    std::map<std::string, long> outcomes;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (long edit = 0; std::chrono::steady_clock::now() < deadline; ++edit) {
        try {
            const auto outcome = edit % 2 == 0 ? hooks.install("/usr/local/bin/lumivale") : hooks.uninstall();
            ++outcomes[outcome.isChanged() ? "changed" : "unchanged"];
        } catch (const HookConfigError& error) {
            const bool busy = error.description().find("keeps changing") != std::string::npos;
            ++outcomes[busy ? "gave up: keeps changing" : "refused: " + error.description().substr(0, 40)];
        }
    }
    ::kill(writer, SIGTERM);
    WriterCounts counts;
    const bool got = ::read(results[0], &counts, sizeof counts) == static_cast<ssize_t>(sizeof counts);
    ::waitpid(writer, nullptr, 0);
    std::filesystem::remove_all(folder);
    if (!got) return 2;

    std::cout << (inPlace ? "in-place" : "renaming") << " writer pausing " << pause << " µs, " << seconds
              << " s: " << counts.lost << " lost of " << counts.writes << " writes; user's keys lost "
              << counts.userLost << " times\n";
    for (const auto& [outcome, count] : outcomes) std::cout << "  installer " << outcome << ": " << count << "\n";
    return 0;
}
