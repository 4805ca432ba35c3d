/*
 * Runs a dbus-daemon in the foreground as a child process, listening on a socket inside the
 * fixture's folder. Construction blocks until the daemon has printed its address into a pipe, so
 * clients can connect as soon as the object exists. The destructor ends and reaps the child before
 * the folder member goes.
 */
#include "Support/PrivateBus.h"

#include "Platform/FileDescriptor/UniqueFd.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace lumivale::testing {

PrivateBus::PrivateBus(const std::string& daemonPath) {
    const std::string socket = (folder_.root() / "bus").string();
    folder_.file("bus.conf", R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=)" + socket + R"(</listen>
  <auth>EXTERNAL</auth>
  <limit name="max_message_size">1000000000</limit>
  <limit name="max_incoming_bytes">1000000000</limit>
  <limit name="max_outgoing_bytes">1000000000</limit>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>)");

    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) < 0) throw std::runtime_error("pipe2 failed");
    UniqueFd readEnd{pipeFds[0]}, writeEnd{pipeFds[1]};

    std::string config = "--config-file=" + (folder_.root() / "bus.conf").string();
    std::string program = daemonPath;
    std::string nofork = "--nofork", print = "--print-address=3";
    char* argv[] = {program.data(), config.data(), nofork.data(), print.data(), nullptr};
    const std::string log = (folder_.root() / "bus.log").string();
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        // The daemon must not outlive a test program that crashes before its destructors run.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // A parent that died before prctl took effect would trigger no signal, so a changed parent
        // ID ends the child here.
        if (::getppid() != parent) ::_exit(127);
        int logFd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (logFd < 0 || ::dup2(logFd, 1) < 0 || ::dup2(logFd, 2) < 0 || ::dup2(writeEnd.get(), 3) < 0) ::_exit(127);
        ::execv(program.c_str(), argv);
        ::_exit(127);
    }
    // While the parent kept its own write end open, the read below would never see end of file
    // from a daemon that died early.
    writeEnd.reset();

    std::string printed;
    for (;;) {
        pollfd readable{readEnd.get(), POLLIN, 0};
        // The ten seconds apply to each wait for more output, not to the whole loop.
        if (::poll(&readable, 1, 10'000) <= 0) break;
        char buffer[256];
        ssize_t n = ::read(readEnd.get(), buffer, sizeof buffer);
        if (n <= 0) break;
        printed.append(buffer, static_cast<std::size_t>(n));
        if (printed.find('\n') != std::string::npos) break;
    }
    auto newline = printed.find('\n');
    // Timeout, end of file and read errors all end up here without a newline. The child is reaped
    // now because a constructor that throws never runs the destructor.
    if (newline == std::string::npos) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        throw std::runtime_error("dbus-daemon printed no address");
    }
    address_ = printed.substr(0, newline);
}

PrivateBus::~PrivateBus() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
}

std::unique_ptr<PrivateBus> startPrivateBus() {
#ifdef LUMIVALE_DBUS_DAEMON
    return std::make_unique<PrivateBus>(LUMIVALE_DBUS_DAEMON);
#else
    return nullptr;
#endif
}

} // namespace lumivale::testing
