// Runs one external program as a child process, collects what it writes to standard output and
// standard error, and reports how it ended, with an optional time-out after which the child is asked
// to terminate and then killed. The only way the application starts other programs.
//
// The child gets /dev/null as standard input, default signal dispositions and an empty signal mask
// (the application blocks its termination signals), and its own process group. Signals are aimed
// through a pidfd, and the child is reaped only after the run has finished, so neither its process
// ID nor its process group can have been reused by an unrelated process when a signal is sent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lumivale {

struct ChildRun {
    struct Result {
        // Exit code, or the number of the signal that ended the child; when no end was observed,
        // the fallback of the path that finished the run (-1, or 9 after a kill).
        std::int32_t status = -1;
        std::string stdout; // decoded as UTF-8, ill-formed sequences as U+FFFD
        std::string stderr;
        bool operator==(const Result&) const = default;
    };
    enum class Stream { standardOutput, standardError };

    // A runaway child must not exhaust the application's memory: of each stream the first
    // `keptHeadBytes` and the last `keptTailBytes` are kept, with one line in between saying how
    // many bytes were left out.
    static constexpr std::size_t keptHeadBytes = 64 * 1024;
    static constexpr std::size_t keptTailBytes = 1024 * 1024;

    using Completion = std::function<void(std::optional<Result>)>;

    // Starts `executable` (an absolute path) with `arguments` (not including the program name).
    // `completion` is called exactly once, on a thread of the runner's own: with nothing when the
    // program cannot be started (at once), otherwise with the result when the child has exited and
    // both pipes reached their end, 1 s after the exit when a descendant keeps a pipe open, or 4 s
    // after the time-out (SIGTERM at the time-out, SIGKILL to the process group 2 s later).
    static void start(const std::string& executable, const std::vector<std::string>& arguments,
                      std::optional<double> timeout, Completion completion);
};

} // namespace lumivale
