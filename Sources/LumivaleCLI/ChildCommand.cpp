#include "LumivaleCLI/ChildCommand.h"
#include "Platform/SystemError/ErrnoText.h"

#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>

extern char** environ;

namespace lumivale::cli {

namespace {

constexpr std::array forwardedSignals{SIGINT, SIGTERM, SIGHUP, SIGQUIT};

sigset_t holdSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGCHLD);
    for (const int signal : forwardedSignals) sigaddset(&set, signal);
    return set;
}

int exitStatus(int waitStatus) {
    if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
    if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
    return 1;
}

} // namespace

void blockHoldSignals() {
    const sigset_t blocked = holdSignals();
    ::pthread_sigmask(SIG_BLOCK, &blocked, nullptr); // cannot fail with a valid set
}

ChildCommand::ChildCommand(const std::vector<std::string>& command) {
    // An inherited "ignore" for SIGCHLD would make the kernel reap the child before we can.
    ::signal(SIGCHLD, SIG_DFL);
    const sigset_t blocked = holdSignals();
    if (const int error = ::pthread_sigmask(SIG_BLOCK, &blocked, &previousMask_); error != 0)
        throw StartError(std::string("cannot block signals: ") + errnoText(error), 126);
    wake_.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wake_) {
        const int error = errno;
        ::pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
        throw StartError(std::string("cannot make a wake-up event: ") + errnoText(error), 126);
    }
    signals_ = ::signalfd(-1, &blocked, SFD_CLOEXEC | SFD_NONBLOCK);
    if (signals_ < 0) {
        const int error = errno;
        ::pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
        throw StartError(std::string("cannot watch signals: ") + errnoText(error), 126);
    }

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int signal : forwardedSignals) sigaddset(&defaults, signal);
    // The child starts with the mask the tool was given, without the signals blocked for holding.
    sigset_t childMask = previousMask_;
    sigdelset(&childMask, SIGCHLD);
    for (const int signal : forwardedSignals) sigdelset(&childMask, signal);
    posix_spawnattr_setsigmask(&attributes, &childMask);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> arguments = command;
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const int error = ::posix_spawnp(&pid_, argv[0], nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        ::close(signals_);
        ::pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
        throw StartError("cannot run '" + command.front() + "': " + errnoText(error), error == ENOENT ? 127 : 126);
    }
}

ChildCommand::~ChildCommand() {
    if (!exited_ && pid_ > 0) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    ::close(signals_);
    ::pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
}

std::optional<int> ChildCommand::collect(bool block) {
    int status = 0;
    pid_t result;
    do {
        result = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
    } while (result < 0 && errno == EINTR);
    if (result < 0 && errno == ECHILD) { // collected elsewhere; its status is lost
        exited_ = true;
        return 1;
    }
    if (result != pid_) return std::nullopt;
    exited_ = true;
    return exitStatus(status);
}

std::optional<int> ChildCommand::waitForExit(double seconds) {
    if (exited_) return std::nullopt;
    if (auto status = collect(false)) return status;

    pollfd watched[] = {{signals_, POLLIN, 0}, {wake_.get(), POLLIN, 0}};
    const int ready = ::poll(watched, 2, static_cast<int>(seconds * 1000));
    if (ready <= 0) return collect(false);
    if (watched[1].revents & POLLIN) {
        std::uint64_t count = 0;
        // Only clears the event: a failed read leaves it set, and the next poll returns at once.
        [[maybe_unused]] const ssize_t cleared = ::read(wake_.get(), &count, sizeof count);
    }

    signalfd_siginfo info{};
    while (::read(signals_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        if (info.ssi_signo == SIGCHLD) continue;
        // A signal the terminal sent went to the child's process group already; one sent to the
        // tool by another process is passed on, so the child decides and the lease is released after.
        if (info.ssi_code == SI_USER || info.ssi_code == SI_QUEUE) ::kill(pid_, static_cast<int>(info.ssi_signo));
    }
    return collect(false);
}

void ChildCommand::interruptWait() {
    const std::uint64_t one = 1;
    // Cannot fail short of a counter overflow, which would leave the event set anyway.
    [[maybe_unused]] const ssize_t written = ::write(wake_.get(), &one, sizeof one);
}

} // namespace lumivale::cli
