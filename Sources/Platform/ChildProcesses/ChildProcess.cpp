#include "Platform/ChildProcesses/ChildProcess.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

extern char** environ;

namespace lumivale {

namespace {

class SpawnSetup {
public:
    SpawnSetup() {
        ::posix_spawn_file_actions_init(&actions_);
        ::posix_spawnattr_init(&attributes_);
    }
    ~SpawnSetup() {
        ::posix_spawn_file_actions_destroy(&actions_);
        ::posix_spawnattr_destroy(&attributes_);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    // An errno value, 0 when every step was taken.
    int prepare(const ChildSpec& spec) {
        short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
        if (spec.ownProcessGroup) flags |= POSIX_SPAWN_SETPGROUP;
        if (spec.ownSession) flags |= POSIX_SPAWN_SETSID;
        int error = 0;
        const auto step = [&error](int result) {
            if (error == 0) error = result;
        };
        if (spec.nullStandardInput)
            step(::posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0));
        if (spec.standardOutput >= 0)
            step(::posix_spawn_file_actions_adddup2(&actions_, spec.standardOutput, STDOUT_FILENO));
        if (spec.standardError >= 0)
            step(::posix_spawn_file_actions_adddup2(&actions_, spec.standardError, STDERR_FILENO));
        step(::posix_spawnattr_setflags(&attributes_, flags));
        if (spec.ownProcessGroup) step(::posix_spawnattr_setpgroup(&attributes_, 0));
        step(::posix_spawnattr_setsigmask(&attributes_, &spec.signalMask));
        step(::posix_spawnattr_setsigdefault(&attributes_, &spec.defaultSignals));
        return error;
    }

    const posix_spawn_file_actions_t* actions() const { return &actions_; }
    const posix_spawnattr_t* attributes() const { return &attributes_; }

private:
    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attributes_;
};

std::optional<siginfo_t> waitForEnd(int pidfd, int options, bool& reapedElsewhere) {
    siginfo_t info{};
    int result;
    do {
        result = ::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(pidfd), &info, WEXITED | options);
    } while (result != 0 && errno == EINTR);
    reapedElsewhere = result != 0 && errno == ECHILD;
    if (result != 0 || info.si_pid == 0) return std::nullopt;
    return info;
}

} // namespace

ChildProcess ChildProcess::start(const ChildSpec& spec) {
    if (spec.arguments.empty()) throw std::system_error(EINVAL, std::generic_category(), "no program to start");
    SpawnSetup setup;
    if (const int error = setup.prepare(spec); error != 0) throw std::system_error(error, std::generic_category());

    std::vector<char*> argv;
    for (const auto& argument : spec.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int error = spec.searchPath
                          ? ::posix_spawnp(&pid, argv[0], setup.actions(), setup.attributes(), argv.data(), environ)
                          : ::posix_spawn(&pid, argv[0], setup.actions(), setup.attributes(), argv.data(), environ);
    if (error != 0) throw std::system_error(error, std::generic_category());

    // Not reaped before we wait for it, so its pid still names it here.
    UniqueFd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    if (!pidfd) {
        const int openError = errno;
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        throw std::system_error(openError, std::generic_category());
    }
    return ChildProcess(pid, std::move(pidfd));
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), pidfd_(std::move(other.pidfd_)),
      reaped_(std::exchange(other.reaped_, true)) {}

ChildProcess::~ChildProcess() {
    if (reaped_ || !pidfd_) return;
    signal(SIGKILL);
    reap();
}

bool ChildProcess::signal(int number) const {
    return !reaped_ && ::syscall(SYS_pidfd_send_signal, pidfd_.get(), number, nullptr, 0) == 0;
}

std::optional<siginfo_t> ChildProcess::peekExit() const {
    if (reaped_) return std::nullopt;
    bool reapedElsewhere = false;
    return waitForEnd(pidfd_.get(), WNOWAIT | WNOHANG, reapedElsewhere);
}

std::optional<siginfo_t> ChildProcess::reap(bool block) {
    if (reaped_) return std::nullopt;
    bool reapedElsewhere = false;
    auto end = waitForEnd(pidfd_.get(), block ? 0 : WNOHANG, reapedElsewhere);
    if (end || reapedElsewhere) reaped_ = true;
    return end;
}

} // namespace lumivale
