/*
 * Starts real programs through one spec builder and checks the two ways a child ends here: reaped
 * on request, or killed and reaped as its handle is destroyed.
 */
#include "Platform/ChildProcesses/ChildProcess.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <system_error>

namespace lumivale {
namespace {

ChildSpec spec(std::vector<std::string> arguments) {
    ChildSpec spec{.arguments = std::move(arguments), .searchPath = true, .nullStandardInput = true};
    // POSIX wants a signal set initialised by sigemptyset or sigfillset before any other use.
    sigemptyset(&spec.signalMask);
    sigemptyset(&spec.defaultSignals);
    return spec;
}

TEST(ChildProcess, ReportsTheEndWithoutReapingUntilAskedAndAProgramThatCannotStartThrows) {
    auto child = ChildProcess::start(spec({"sh", "-c", "exit 3"}));
    const auto end = child.reap();
    ASSERT_TRUE(end);
    EXPECT_EQ(end->si_code, CLD_EXITED);
    EXPECT_EQ(end->si_status, 3);
    EXPECT_TRUE(child.isReaped());
    EXPECT_FALSE(child.signal(SIGTERM)); // its pid may name another process by now

    // A failed exec has to surface in the caller as a system_error carrying ENOENT, not as a child
    // that exits with 127 as under a shell.
    try {
        ChildProcess::start(spec({"lumivale-no-such-program"}));
        FAIL() << "a missing program started";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code().value(), ENOENT);
    }
}

TEST(ChildProcess, AChildStillRunningWhenItsHandleGoesIsKilledAndReaped) {
    pid_t pid = 0;
    {
        auto child = ChildProcess::start(spec({"sleep", "600"}));
        pid = child.pid();
        EXPECT_FALSE(child.peekExit());
    }
    // Reaped: the pid names no child of ours any more, not even a zombie.
    siginfo_t info{};
    // With WNOHANG a child still running would make waitid return 0 at once, so a failure shows up
    // without hanging the test.
    EXPECT_NE(::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG), 0);
    EXPECT_EQ(errno, ECHILD);
}

} // namespace
} // namespace lumivale
