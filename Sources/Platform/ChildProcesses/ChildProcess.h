// A child process started from an argument list (never a shell string) with posix_spawn: the one
// way the application and the command-line tool start other programs. The caller gives the child's
// signal mask and the signals it resets to their defaults; the child may get a process group or a
// session of its own, /dev/null as standard input and descriptors of the caller's as its output. It is named
// by a pidfd from the start, so that a signal reaches it and never a process that reused its pid.
#pragma once

#include "Platform/FileDescriptor/UniqueFd.h"

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <optional>
#include <string>
#include <vector>

namespace lumivale {

struct ChildSpec {
    // The program and its arguments: arguments[0] is an absolute path, or a name looked up on PATH
    // when `searchPath` is set.
    std::vector<std::string> arguments;
    bool searchPath = false;
    bool ownProcessGroup = false;
    // A session of its own (and so a process group of its own, without a controlling terminal): a
    // child of an application started from a terminal must not take part in the terminal's job
    // control, where an interactive shell outside the foreground group stops itself. Not together
    // with ownProcessGroup.
    bool ownSession = false;
    bool nullStandardInput = false;
    int standardOutput = -1; // a descriptor the child gets as its standard output; -1 keeps ours
    int standardError = -1;
    sigset_t signalMask{};     // the child's signal mask
    sigset_t defaultSignals{}; // the signals whose disposition the child resets to the default
};

class ChildProcess {
public:
    // Throws std::system_error with the errno of the failed posix_spawn or pidfd_open (a child that
    // started without a pidfd is killed and reaped first).
    static ChildProcess start(const ChildSpec& spec);

    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&&) = delete;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // A child that was not reaped is killed (SIGKILL) and reaped.
    ~ChildProcess();

    pid_t pid() const { return pid_; }
    // Readable once the child has ended.
    int pidfd() const { return pidfd_.get(); }
    // Through the pidfd; false when the child was reaped or the signal could not be sent.
    bool signal(int number) const;

    // How the child ended, as waitid reports it, without reaping it: until it is reaped its pid and
    // its process group stay its own. Nothing while it runs.
    std::optional<siginfo_t> peekExit() const;
    // Waits for the child's end (or only looks, with `block` false) and reaps it. Nothing while it
    // runs, and when it was reaped elsewhere, whose status is lost.
    std::optional<siginfo_t> reap(bool block = true);
    bool isReaped() const { return reaped_; }

private:
    ChildProcess(pid_t pid, UniqueFd pidfd) : pid_(pid), pidfd_(std::move(pidfd)) {}

    pid_t pid_ = -1;
    UniqueFd pidfd_;
    bool reaped_ = false;
};

} // namespace lumivale
