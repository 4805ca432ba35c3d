#include "LumivaleCLI/ChildCommand.h"
#include "LumivaleCLI/ExitCode.h"
#include "LumivaleCLI/HelperLeaseService.h"
#include "LumivaleCLI/HoldVerb.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <deque>
#include <functional>
#include <iomanip>
#include <sstream>

namespace lumivale::cli {
namespace {

// "1030", or "1030.5" for a time between whole seconds.
std::string timeText(double time) {
    if (time == std::floor(time)) return std::to_string(static_cast<long long>(time));
    std::ostringstream text;
    text << std::fixed << std::setprecision(1) << time;
    return text.str();
}

struct FakeLeases final : LeaseService {
    std::optional<std::string> acquire(const std::string& clientID, double ttl, const std::string& reason) override {
        calls.push_back("acquire " + clientID + " " + std::to_string(int(ttl)) + " " + reason + " at " +
                        timeText(*now));
        auto answer = next();
        // The client reports the connection it could not make as lost, too.
        if (answer && reportFailedConnections) connectionLost();
        // A helper that closes each connection right after it answered; bounded so that a hold
        // that never backs off fails the test instead of spinning in it.
        if (!answer && dropAfterAcquire && calls.size() < 1000) connectionLost();
        return answer;
    }
    std::optional<std::string> renew(const std::string& clientID, double ttl) override {
        calls.push_back("renew " + clientID + " " + std::to_string(int(ttl)) + " at " + timeText(*now));
        return next();
    }
    std::optional<std::string> release(const std::string& clientID, bool force) override {
        calls.push_back("release " + clientID + (force ? " sleep-if-lid-closed" : " no-sleep"));
        return next();
    }
    void watchConnection(std::function<void()> lost) override { watcher = std::move(lost); }
    void connectionLost() {
        if (watcher) watcher();
    }
    std::optional<std::string> next() {
        if (failures.empty()) return std::nullopt;
        auto failure = failures.front();
        failures.pop_front();
        return failure;
    }
    double* now = nullptr;
    std::vector<std::string> calls;
    std::deque<std::optional<std::string>> failures; // answers in call order; success once empty
    std::function<void()> watcher;
    bool reportFailedConnections = false;
    bool dropAfterAcquire = false;
};

// Runs for `duration` seconds of the fake clock, then ends with `status`; the helper connection is
// lost at each of the `losses` times.
struct FakeCommand final : RunningCommand {
    FakeCommand(double& clock, double duration, int exitStatus, std::deque<double> lossTimes, FakeLeases& helper)
        : now(clock), end(clock + duration), status(exitStatus), losses(std::move(lossTimes)), leases(helper) {}
    std::optional<int> waitForExit(double seconds) override {
        if (interrupted) {
            interrupted = false;
            return std::nullopt;
        }
        const double until = now + seconds;
        if (!losses.empty() && losses.front() <= std::min(until, end)) {
            now = std::max(now, losses.front());
            losses.pop_front();
            leases.connectionLost(); // interrupts this wait
            EXPECT_TRUE(interrupted);
            interrupted = false;
            return std::nullopt;
        }
        if (until >= end) {
            now = end;
            return status;
        }
        now = until;
        return std::nullopt;
    }
    void interruptWait() override { interrupted = true; }
    double& now;
    double end;
    int status;
    std::deque<double> losses;
    FakeLeases& leases;
    bool interrupted = false;
};

class Hold : public ::testing::Test {
protected:
    int hold(std::vector<std::string> command, double duration, int status, std::optional<std::string> reason = {}) {
        leases.now = &now;
        HoldEnvironment environment{
            .leases = leases,
            .start = [&](const std::vector<std::string>& c) -> std::unique_ptr<RunningCommand> {
                if (c.front() == "missing") throw StartError("cannot run 'missing': No such file or directory", 127);
                return std::make_unique<FakeCommand>(now, duration, status, losses, leases);
            },
            .clock = [&] { return now; },
            .pid = 4711,
            .err = err,
            .ttl = 90,
            .renewInterval = 30,
        };
        return runHold(HoldInvocation{.reason = reason, .command = std::move(command)}, environment);
    }

    double now = 1000;
    std::deque<double> losses; // when the helper connection is lost
    FakeLeases leases;
    std::ostringstream err;
};

TEST_F(Hold, HoldsRenewsAndReleasesAroundTheCommand) {
    EXPECT_EQ(hold({"make", "-j4"}, 75, 3), 3);
    EXPECT_EQ(leases.calls,
              (std::vector<std::string>{"acquire cli.4711 90 lumivale hold make at 1000", "renew cli.4711 90 at 1030",
                                        "renew cli.4711 90 at 1060", "release cli.4711 sleep-if-lid-closed"}));
    EXPECT_EQ(err.str(), "");
}

TEST_F(Hold, RunsNothingWithoutALease) {
    leases.failures = {std::string("Helper not reachable")};
    EXPECT_EQ(hold({"make"}, 10, 0, "build"), failure);
    EXPECT_EQ(leases.calls, std::vector<std::string>{"acquire cli.4711 90 build at 1000"});
    EXPECT_EQ(err.str(), "lumivale: cannot hold the computer awake: Helper not reachable\n");
}

TEST_F(Hold, GivesTheLeaseBackWhenTheCommandCannotStart) {
    EXPECT_EQ(hold({"missing"}, 10, 0), 127);
    EXPECT_EQ(leases.calls.back(), "release cli.4711 no-sleep");
    EXPECT_EQ(err.str(), "lumivale: cannot run 'missing': No such file or directory\n");
}

TEST_F(Hold, TakesTheLeaseAgainWhenARenewalFailsAndSaysSo) {
    // acquire ok; renew at 1030 fails, re-acquire fails; after a short pause re-acquiring works, and
    // renewals follow on the lease timing again.
    leases.failures = {std::nullopt, std::string("lease unknown"), std::string("Helper not reachable")};
    EXPECT_EQ(hold({"backup"}, 70, 0), 0);
    EXPECT_EQ(leases.calls,
              (std::vector<std::string>{"acquire cli.4711 90 lumivale hold backup at 1000", "renew cli.4711 90 at 1030",
                                        "acquire cli.4711 90 lumivale hold backup at 1030",
                                        "acquire cli.4711 90 lumivale hold backup at 1030.5",
                                        "renew cli.4711 90 at 1060.5", "release cli.4711 sleep-if-lid-closed"}));
    EXPECT_EQ(err.str(), "lumivale: lost the hold on the computer (Helper not reachable); it may sleep; trying again "
                         "while the command runs\n"
                         "lumivale: holding the computer awake again\n");
}

TEST_F(Hold, TakesTheLeaseAgainAsSoonAsTheHelperConnectionIsLost) {
    losses = {1010, 1050};
    EXPECT_EQ(hold({"make"}, 75, 0), 0);
    EXPECT_EQ(leases.calls,
              (std::vector<std::string>{"acquire cli.4711 90 lumivale hold make at 1000",
                                        "acquire cli.4711 90 lumivale hold make at 1010", "renew cli.4711 90 at 1040",
                                        "acquire cli.4711 90 lumivale hold make at 1050",
                                        "release cli.4711 sleep-if-lid-closed"}));
    EXPECT_EQ(err.str(), "");
    EXPECT_FALSE(leases.watcher) << "the connection is still watched after the command ended";
}

TEST_F(Hold, RetriesWithGrowingPausesWhileTheHelperIsDown) {
    // The helper restarts at 1010 and answers again after 6 s; every failed attempt also reports its
    // own lost connection, which must not make the attempts come faster.
    losses = {1010};
    leases.reportFailedConnections = true;
    const std::string down = "the helper is not running or cannot be reached";
    leases.failures = {std::nullopt, down, down, down, down, down};
    EXPECT_EQ(hold({"make"}, 30, 0), 0);
    EXPECT_EQ(
        leases.calls,
        (std::vector<std::string>{
            "acquire cli.4711 90 lumivale hold make at 1000", "acquire cli.4711 90 lumivale hold make at 1010",
            "acquire cli.4711 90 lumivale hold make at 1010.5", "acquire cli.4711 90 lumivale hold make at 1011.5",
            "acquire cli.4711 90 lumivale hold make at 1013.5", "acquire cli.4711 90 lumivale hold make at 1015.5",
            "acquire cli.4711 90 lumivale hold make at 1017.5", "release cli.4711 sleep-if-lid-closed"}));
    // The helper went away: it hands its block over to the next one, so the computer is not said
    // to be free to sleep while the next one may still come.
    EXPECT_EQ(err.str(), "lumivale: the helper went away (" + down +
                             "); reconnecting while the command runs; the computer may sleep if the helper does not "
                             "come back\n"
                             "lumivale: holding the computer awake again\n");
}

TEST_F(Hold, BacksOffFromAHelperThatDropsEveryConnectionRightAfterTheLease) {
    // Every connection ends just after the lease is granted: each such loss counts as a failed
    // attempt, so attempts follow the growing pauses instead of a tight loop.
    leases.dropAfterAcquire = true;
    losses = {1000}; // the first lease's connection, too
    EXPECT_EQ(hold({"make"}, 10, 0), 0);
    ASSERT_LT(leases.calls.size(), 20u) << "reconnects in a tight loop";
    std::vector<std::string> expected;
    for (const char* at : {"1000", "1000.5", "1001.5", "1003.5", "1005.5", "1007.5", "1009.5"})
        expected.push_back(std::string("acquire cli.4711 90 lumivale hold make at ") + at);
    expected.push_back("release cli.4711 sleep-if-lid-closed");
    EXPECT_EQ(leases.calls, expected);
}

// The release fails after the command ran, and after a command that could not start: said alike.
TEST_F(Hold, AFailedReleaseIsReportedAndKeepsTheCommandsStatus) {
    const std::string unreleased =
        "lumivale: could not give the hold back (Helper not reachable); it lapses within 90 s\n";
    const struct {
        std::string command;
        int status;
        std::string err;
    } cases[] = {
        {"true", 0, unreleased},
        {"missing", 127, "lumivale: cannot run 'missing': No such file or directory\n" + unreleased},
    };
    for (const auto& c : cases) {
        leases.failures = {std::nullopt, std::string("Helper not reachable")};
        err.str("");
        EXPECT_EQ(hold({c.command}, 1, 0), c.status) << c.command;
        EXPECT_EQ(err.str(), c.err) << c.command;
    }
}

TEST(ChildCommand, ReportsTheCommandsExitStatus) {
    const struct {
        std::vector<std::string> command;
        int status;
    } cases[] = {
        {{"true"}, 0},
        {{"sh", "-c", "exit 3"}, 3},
        {{"sh", "-c", "kill -TERM $$"}, 128 + SIGTERM},
    };
    for (const auto& c : cases) {
        ChildCommand command(c.command);
        std::optional<int> status;
        while (!(status = command.waitForExit(10))) {
        }
        EXPECT_EQ(status, c.status) << c.command.back();
    }
}

TEST(ChildCommand, AMissingProgramIsAStartError) {
    try {
        ChildCommand command({"lumivale-no-such-program"});
        FAIL() << "started";
    } catch (const StartError& error) {
        EXPECT_EQ(error.exitStatus, 127);
        EXPECT_STREQ(error.what(), "cannot run 'lumivale-no-such-program': No such file or directory");
    }
}

} // namespace
} // namespace lumivale::cli

namespace lumivale::cli {
namespace {

TEST(HelperFailureText, NamesTheProblemAndKeepsTheHelpersMessage) {
    EXPECT_EQ(helperFailureText(HelperError(HelperErrorCode::connectionFailed)),
              "the helper is not running or cannot be reached");
    EXPECT_EQ(helperFailureText(HelperError(HelperErrorCode::emergencyFloor, "Battery at 5 %")),
              "the battery is at its emergency floor and draining (Battery at 5 %)");
    EXPECT_EQ(helperFailureText(HelperError(HelperErrorCode::timeout, "")), "the helper did not answer in time");
    // A running helper that refuses the tool: which program, and what lets it in again.
    EXPECT_EQ(helperFailureText(HelperError(HelperErrorCode::clientRefused,
                                            "The service at /run/h.sock refused this program: process 7 "
                                            "(/usr/bin/lumivale) does not satisfy the code-signing requirement")),
              "the helper refused this program; reinstalling it, or restarting it after an upgrade, lets it in again "
              "(The service at /run/h.sock refused this program: process 7 (/usr/bin/lumivale) does not satisfy "
              "the code-signing requirement)");
}

} // namespace
} // namespace lumivale::cli
