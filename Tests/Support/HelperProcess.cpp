/*
 * Starts programs with posix_spawn and follows them to their end. A HelperProcess watches its
 * child through two descriptors: a datagram socket on which the child reports that it is ready,
 * and a pidfd that becomes readable when it exits. waitForExit reaps the child and stores
 * exitStatus_, which isRunning, later waits and the destructor check first, so that the child is
 * not reaped twice. The free functions at the end use the same spawn without socket or pidfd.
 */
#include "Support/HelperProcess.h"

#include "Support/TestFiles.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

extern char** environ;

namespace lumivale::testing {

namespace {

// Reads errno, so it belongs directly after the failed call.
std::system_error systemError(const std::string& what) { return {errno, std::generic_category(), what}; }

// The result points into texts, which must outlive it unchanged. The closing null marks the end of
// the list for posix_spawn.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> result;
    for (auto& text : texts) result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}

// This process's environment with NOTIFY_SOCKET replaced.
std::vector<std::string> environmentWith(const std::string& notifySocket) {
    std::vector<std::string> variables;
    // 14 is the length of "NOTIFY_SOCKET=". With an empty notifySocket the variable is left out
    // altogether, so a child does not report to a socket meant for the test runner.
    for (char** entry = environ; *entry; ++entry)
        if (std::strncmp(*entry, "NOTIFY_SOCKET=", 14) != 0) variables.emplace_back(*entry);
    if (!notifySocket.empty()) variables.push_back("NOTIFY_SOCKET=" + notifySocket);
    return variables;
}

// env is taken by value because pointers() needs writable strings that live until the child has
// started.
pid_t spawn(const std::filesystem::path& program, const std::vector<std::string>& arguments,
            const std::filesystem::path& output, const std::filesystem::path& errors, std::vector<std::string> env,
            const std::filesystem::path& input = "/dev/null") {
    std::vector<std::string> argv{program.string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    auto argvPointers = pointers(argv);
    auto envPointers = pointers(env);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The test runner may have blocked signals; the helper must start with none blocked.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    // Without this flag the signal mask set above would be ignored.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    // posix_spawn returns its error number instead of setting errno, hence the exception built
    // from error below.
    const int error =
        posix_spawn(&pid, program.c_str(), &actions, &attributes, argvPointers.data(), envPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) throw std::system_error(error, std::generic_category(), "posix_spawn " + program.string());
    return pid;
}

// Follows the shell's convention: exit code 3 stays 3, and death by SIGKILL, signal 9, gives 137.
int statusOf(int waitStatus) {
    if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
    if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
    return -1;
}

} // namespace

std::filesystem::path HelperProcess::binary() {
    // An empty variable counts as unset, which leaves the path compiled in.
    if (const char* path = std::getenv("LUMIVALE_HELPER"); path && *path) return path;
    return LUMIVALE_HELPER_PATH;
}

std::filesystem::path thisExecutable() { return std::filesystem::read_symlink("/proc/self/exe"); }

HelperProcess::HelperProcess(const std::filesystem::path& folder, std::vector<std::string> arguments)
    : logPath_(folder / "helper.log") {
    const std::filesystem::path notifyPath = folder / "notify.sock";
    notifySocket_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (notifySocket_ < 0) throw systemError("socket");
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, notifyPath.c_str(), sizeof address.sun_path - 1);
    // bind fails if the socket file already exists, and nothing here removes it, so each helper
    // needs a folder of its own.
    if (::bind(notifySocket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        throw systemError("bind " + notifyPath.string());

    // Started only once the socket is bound, so that even a very early READY=1 has somewhere to
    // go.
    pid_ = spawn(binary(), arguments, folder / "helper.out", logPath_, environmentWith(notifyPath.string()));
    // The child has not been reaped yet, so its pid cannot have passed to another process.
    pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
    if (pidfd_ < 0) throw systemError("pidfd_open");
}

HelperProcess::~HelperProcess() {
    // Once reaped, the pid may belong to another process and must not be killed. Otherwise
    // SIGKILL, which cannot be blocked, keeps the wait short.
    if (!exitStatus_) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    ::close(pidfd_);
    ::close(notifySocket_);
}

bool HelperProcess::waitUntilReady(std::chrono::seconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        // Worked out anew each round, so that other messages and interruptions do not extend the
        // deadline.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd fds[2] = {{notifySocket_, POLLIN, 0}, {pidfd_, POLLIN, 0}};
        // After an interruption revents is still 0 in both entries, so the loop simply goes round
        // again.
        if (::poll(fds, 2, static_cast<int>(left.count())) < 0 && errno != EINTR) throw systemError("poll");
        // The socket is looked at before the exit, so a helper that reports ready and ends at once
        // still counts as ready. Messages without READY=1 are read and dropped.
        if (fds[0].revents & POLLIN) {
            char message[4096];
            const ssize_t size = ::recv(notifySocket_, message, sizeof message, 0);
            if (size > 0 &&
                std::string_view(message, static_cast<std::size_t>(size)).find("READY=1") != std::string_view::npos)
                return true;
        } else if (fds[1].revents & POLLIN) {
            return false; // it exited
        }
    }
}

std::optional<int> HelperProcess::waitForExit(std::chrono::seconds deadline) {
    if (exitStatus_) return exitStatus_;
    pollfd fd{pidfd_, POLLIN, 0};
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(deadline).count();
    // Once the pidfd is readable the child has ended, so the waitpid below does not block.
    if (::poll(&fd, 1, static_cast<int>(milliseconds)) <= 0) return std::nullopt;
    int status = 0;
    if (::waitpid(pid_, &status, 0) != pid_) throw systemError("waitpid");
    exitStatus_ = statusOf(status);
    return exitStatus_;
}

bool HelperProcess::isRunning() {
    if (exitStatus_) return false;
    pollfd fd{pidfd_, POLLIN, 0};
    // Only looks and does not reap, so waitForExit can still collect the status afterwards.
    return ::poll(&fd, 1, 0) == 0;
}

void HelperProcess::signal(int number) const {
    if (::kill(pid_, number) != 0) throw systemError("kill");
}

std::string HelperProcess::log() const { return readFileIfAny(logPath_); }

// The caller gets the bare pid and has to reap the child itself.
pid_t startProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                   const std::filesystem::path& output, const std::filesystem::path& errors) {
    return spawn(program, arguments, output, errors, environmentWith({}));
}

// Output goes to files, not pipes, so a program that writes a lot cannot block while this waits.
// There is no deadline, and another run in the same folder overwrites both files.
ProgramResult runToCompletion(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                              const std::filesystem::path& folder, const ProgramInput& input) {
    const pid_t pid = spawn(program, arguments, folder / "program.out", folder / "program.err",
                            input.environment ? *input.environment : environmentWith({}), input.standardInput);
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) throw systemError("waitpid");
    return ProgramResult{statusOf(status), readFileIfAny(folder / "program.out"),
                         readFileIfAny(folder / "program.err")};
}

} // namespace lumivale::testing
