#include "LumivaleCLI/ChildCommand.h"
#include "Platform/SystemError/ErrnoText.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <system_error>
#include <utility>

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

// A shell's exit status: the child's exit code, or 128 and the number of the signal that ended it.
int exitStatus(const siginfo_t& end) {
    if (end.si_code == CLD_EXITED) return end.si_status;
    if (end.si_code == CLD_KILLED || end.si_code == CLD_DUMPED) return 128 + end.si_status;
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
        throw StartError(failedTo("block", "signals", error), 126);
    const auto fail = [this](std::string message, int status) {
        ::pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
        return StartError(std::move(message), status);
    };
    wake_.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wake_) throw fail(failedTo("make", "a wake-up event", errno), 126);
    signals_.reset(::signalfd(-1, &blocked, SFD_CLOEXEC | SFD_NONBLOCK));
    if (!signals_) throw fail(failedTo("watch", "signals", errno), 126);

    // The child shares the terminal's process group and starts with the mask the tool was given,
    // without the signals blocked for holding, and with their default dispositions.
    ChildSpec spec{.arguments = command, .searchPath = true, .signalMask = previousMask_};
    sigdelset(&spec.signalMask, SIGCHLD);
    sigemptyset(&spec.defaultSignals);
    for (const int signal : forwardedSignals) {
        sigdelset(&spec.signalMask, signal);
        sigaddset(&spec.defaultSignals, signal);
    }
    try {
        child_.emplace(ChildProcess::start(spec));
    } catch (const std::system_error& error) {
        const int code = error.code().value();
        throw fail("cannot run '" + command.front() + "': " + errnoText(code), code == ENOENT ? 127 : 126);
    }
}

ChildCommand::~ChildCommand() {
    child_.reset();
    ::pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
}

std::optional<int> ChildCommand::collect() {
    const auto end = child_->reap(false);
    if (!child_->isReaped()) return std::nullopt;
    exited_ = true;
    return end ? exitStatus(*end) : 1; // without an end, collected elsewhere: its status is lost
}

std::optional<int> ChildCommand::waitForExit(double seconds) {
    if (exited_) return std::nullopt;
    if (auto status = collect()) return status;

    pollfd watched[] = {{signals_.get(), POLLIN, 0}, {wake_.get(), POLLIN, 0}};
    const int ready = ::poll(watched, 2, static_cast<int>(seconds * 1000));
    if (ready <= 0) return collect();
    if (watched[1].revents & POLLIN) {
        std::uint64_t count = 0;
        // Only clears the event: a failed read leaves it set, and the next poll returns at once.
        [[maybe_unused]] const ssize_t cleared = ::read(wake_.get(), &count, sizeof count);
    }

    signalfd_siginfo info{};
    while (::read(signals_.get(), &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        if (info.ssi_signo == SIGCHLD) continue;
        // A signal the terminal sent went to the child's process group already; one sent to the
        // tool by another process is passed on, so the child decides and the lease is released after.
        if (info.ssi_code == SI_USER || info.ssi_code == SI_QUEUE) child_->signal(static_cast<int>(info.ssi_signo));
    }
    return collect();
}

void ChildCommand::interruptWait() {
    const std::uint64_t one = 1;
    // Cannot fail short of a counter overflow, which would leave the event set anyway.
    [[maybe_unused]] const ssize_t written = ::write(wake_.get(), &one, sizeof one);
}

} // namespace lumivale::cli
