// The real helper daemon as a child process of a system test: started against a simulated machine
// with its own socket, its standard error kept in a file, and waited for through the service
// manager's readiness notification (NOTIFY_SOCKET) rather than by sleeping.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace lumivale::testing {

class HelperProcess {
public:
    // The helper binary: $LUMIVALE_HELPER when set (to test or measure another build), else this build's.
    static std::filesystem::path binary();

    // Runs the helper with `arguments` in `folder` (which holds its notification socket and log).
    HelperProcess(const std::filesystem::path& folder, std::vector<std::string> arguments);
    ~HelperProcess(); // kills a helper that still runs
    HelperProcess(const HelperProcess&) = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;

    // Waits for READY=1; false when the helper exited or did not report in time.
    bool waitUntilReady(std::chrono::seconds deadline = std::chrono::seconds{20});
    // Waits for the exit; its status, or nothing when it still runs at the deadline.
    std::optional<int> waitForExit(std::chrono::seconds deadline = std::chrono::seconds{20});
    void signal(int number) const;
    bool isRunning();

    pid_t pid() const { return pid_; }
    // What the helper wrote to standard error so far.
    std::string log() const;

private:
    std::filesystem::path logPath_;
    int notifySocket_ = -1;
    int pidfd_ = -1;
    pid_t pid_ = -1;
    std::optional<int> exitStatus_;
};

// What a program started by runToCompletion reads: its standard input and its environment (none:
// this process's).
struct ProgramInput {
    std::filesystem::path standardInput = "/dev/null";
    std::optional<std::vector<std::string>> environment;
};
// Runs `program` with `arguments` to its end, its output in `folder` (program.out, program.err);
// its exit status (128 and the signal's number for a killed one), standard output and error.
struct ProgramResult {
    int status = -1;
    std::string output;
    std::string errors;
};
ProgramResult runToCompletion(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                              const std::filesystem::path& folder, const ProgramInput& input = {});

// Starts `program` with `arguments`, standard input from /dev/null, standard output and error
// into the two files, and no signal blocked; its process ID. The caller waits for it.
pid_t startProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                   const std::filesystem::path& output, const std::filesystem::path& errors);

// This test program's own executable, which the helpers accept as the command-line tool.
std::filesystem::path thisExecutable();

} // namespace lumivale::testing
