/*
 * Checks an installer that turns setup actions into daemon registration calls, and the live
 * registration that makes those calls to systemd over D-Bus. The first group of tests scripts the
 * registration with an in-memory fake and looks at the outcome and the order of calls. The second
 * group runs the live registration against a fake manager on a private bus, so real messages and
 * threads are involved. In both, results come back through a manual main executor, which a test
 * has to pump with drive or runPending before a coroutine's result can be seen.
 */
#include "LumivaleAppKit/HelperInstallation/DaemonPrivilegedInstaller.h"
#include "LumivaleAppKit/HelperInstallation/LiveDaemonRegistration.h"
#include "LumivaleAppKitTests/HelperInstallation/FakeSystemdManager.h"
#include "LumivaleController/Testing/EnglishText.h"
#include "Platform/Timers/ManualTimerService.h"
#include "Support/Eventually.h"
#include "Support/PrivateBus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <memory>
#include <optional>

namespace lumivale {
namespace {
using Outcome = PrivilegedRunOutcome;
using Status = DaemonRegistrationStatus;

// Writes through the pointer when the task completes, so the optional has to outlive the returned
// coroutine. If the task throws, the optional stays empty.
template <class T> async::Task<> collect(async::Task<T> task, std::optional<T>* result) { *result = co_await task; }

// Runs posted work until the task has delivered (the bus work happens on other threads).
template <class T> std::optional<T> drive(timers::ManualTimerService& main, async::Task<T> task) {
    // Declared before the coroutine that holds its address, so it is destroyed after it, also when
    // the wait below times out.
    std::optional<T> result;
    auto collecting = collect(std::move(task), &result);
    // The limit turns a lost result into an empty optional, which fails the caller's comparison
    // instead of hanging the test run.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!result && std::chrono::steady_clock::now() < deadline) main.runPending();
    return result;
}

// Answers from its public fields and records each call by name, so a test can script a state or an
// error and then check which calls were made and in what order.
class FakeRegistration final : public DaemonRegistration {
public:
    Status current = Status::notRegistered;
    Status afterRegister = Status::enabled;
    std::optional<DaemonRegistrationError> registerError, unregisterError, restartError;
    std::vector<std::string> calls;

    async::Task<Status> status() override {
        calls.push_back("status");
        co_return current;
    }
    async::Task<void> registerDaemon() override {
        calls.push_back("register");
        // The state changes before the error is thrown, so a test can have a registration that
        // fails and still leaves a new state behind, as with requiresApproval.
        current = afterRegister;
        if (registerError) throw *registerError;
        co_return;
    }
    async::Task<void> unregister() override {
        calls.push_back("unregister");
        // Unlike registerDaemon, a failure here leaves the state as it was.
        if (unregisterError) throw *unregisterError;
        current = Status::notRegistered;
        co_return;
    }
    async::Task<void> restart() override {
        calls.push_back("restart");
        if (restartError) throw *restartError;
        co_return;
    }
};

class DaemonInstallerTest : public ::testing::Test {
protected:
    // Each run gets a new installer but the same fake, so the state, the errors and the recorded
    // calls carry over from one run to the next within a test. A run that delivers nothing in time
    // becomes a "no outcome" failure.
    Outcome run(HelperSetupAction action) {
        DaemonPrivilegedInstaller installer(daemon, true, doubles::englishText());
        return drive(main, installer.run(action)).value_or(Outcome::failed("no outcome", ""));
    }
    timers::ManualTimerService main;
    std::shared_ptr<FakeRegistration> daemon = std::make_shared<FakeRegistration>();
    // Error name, numeric code and description. The installer's failure shows the description as
    // its message and "name code: description" as its details.
    const DaemonRegistrationError denied{"org.freedesktop.DBus.Error.AccessDenied", 13, "Access denied"};
};

TEST_F(DaemonInstallerTest, InstallRegistersAndReportsErrorsWithDomainAndCode) {
    EXPECT_EQ(run(HelperSetupAction::install), Outcome::succeeded("registered"));
    daemon->registerError = denied;
    daemon->afterRegister = Status::notRegistered;
    EXPECT_EQ(run(HelperSetupAction::install),
              Outcome::failed("Access denied", "org.freedesktop.DBus.Error.AccessDenied 13: Access denied"));
    // registerError is still set from the step above, so the fake throws again. Only the state it
    // leaves behind differs, and that alone changes the outcome from failed to requiresApproval.
    daemon->afterRegister = Status::requiresApproval; // the approval wins over the error
    EXPECT_EQ(run(HelperSetupAction::install), Outcome::requiresApproval());
}

// Update and repair are expected to read the state first and choose by it: enabled leads to a
// restart, notFound to a registration.
TEST_F(DaemonInstallerTest, UpdateRestartsAnEnabledDaemonAndRegistersAMissingOne) {
    daemon->current = Status::enabled;
    EXPECT_EQ(run(HelperSetupAction::update), Outcome::succeeded("restarted"));
    EXPECT_EQ(daemon->calls, (std::vector<std::string>{"status", "restart"}));

    daemon->calls.clear();
    daemon->current = Status::notFound;
    EXPECT_EQ(run(HelperSetupAction::repair), Outcome::succeeded("registered"));
    // The second status call follows the registration, because the outcome depends on the state
    // that registering left.
    EXPECT_EQ(daemon->calls, (std::vector<std::string>{"status", "register", "status"}));

    daemon->current = Status::enabled;
    daemon->restartError = denied;
    // Compares only which alternative the outcome holds, so the wording of the failure is not
    // fixed here.
    EXPECT_EQ(run(HelperSetupAction::repair).value.index(), Outcome::failed("", "").value.index());
}

TEST_F(DaemonInstallerTest, UninstallAndTheUnsupportedReplacement) {
    // The fake starts as notRegistered, so there is nothing to remove and this already counts as
    // success.
    EXPECT_EQ(run(HelperSetupAction::uninstall), Outcome::succeeded("not registered"));
    // A state that could not be read does not pass for "not registered": the removal is tried.
    daemon->current = Status::unknown;
    daemon->calls.clear();
    EXPECT_EQ(run(HelperSetupAction::uninstall), Outcome::succeeded("unregistered"));
    EXPECT_EQ(daemon->calls, (std::vector<std::string>{"status", "unregister"}));
    // The successful removal above set the state to notRegistered. It has to be set back before
    // each further attempt, or the installer would have nothing to remove.
    daemon->current = Status::enabled;
    EXPECT_EQ(run(HelperSetupAction::uninstall), Outcome::succeeded("unregistered"));
    daemon->current = Status::enabled;
    daemon->unregisterError = denied;
    EXPECT_EQ(run(HelperSetupAction::uninstall).value.index(), Outcome::failed("", "").value.index());

    daemon->calls.clear();
    EXPECT_EQ(run(HelperSetupAction::replaceLegacy),
              Outcome::failed(doubles::englishText().tr("setup.error.unavailable"), ""));
    // Not even the state was read: the unsupported action is turned down before the registration
    // is touched.
    EXPECT_TRUE(daemon->calls.empty());
}

// Runs the live registration against the fake manager on a bus of its own. Where no bus can be
// started, the tests are skipped and the optional members stay empty.
class SystemdRegistrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        bus = testing::startPrivateBus();
        if (!bus) GTEST_SKIP() << testing::noDBusDaemon;
        manager.emplace(bus->address());
        registration.emplace(unit, main, bus->address());
    }

    static constexpr const char* unit = "org.lumivale.Lumivale.helper.service";
    // Members are destroyed in reverse order: the registration goes before the executor it was
    // given, and the bus goes last, after everything that was given its address.
    std::unique_ptr<testing::PrivateBus> bus;
    std::optional<testing::FakeSystemdManager> manager;
    timers::ManualTimerService main;
    std::optional<LiveDaemonRegistration> registration;

    // Returns a copy made under the manager's lock, since the manager may be recording a call on
    // its own thread at the same time.
    std::vector<std::string> calls() {
        return manager->withState([](auto& state) { return state.calls; });
    }
};

TEST_F(SystemdRegistrationTest, StatusFollowsTheUnitFileState) {
    const struct {
        std::string state;
        Status expected;
    } cases[] = {{"enabled", Status::enabled},
                 {"enabled-runtime", Status::enabled},
                 {"disabled", Status::notRegistered},
                 {"static", Status::notRegistered},
                 {"masked", Status::notRegistered},
                 {"linked", Status::notRegistered},
                 {"", Status::notFound}};
    for (const auto& c : cases) {
        manager->withState([&](auto& state) { state.unitFileState = c.state; });
        EXPECT_EQ(drive(main, registration->status()), c.expected) << c.state;
    }
    // No service manager to ask: the state is not known, which is not "not registered".
    LiveDaemonRegistration unreachable(unit, main, "unix:path=/nonexistent/lumivale-test/bus");
    EXPECT_EQ(drive(main, unreachable.status()), Status::unknown);
}

TEST_F(SystemdRegistrationTest, RegisterEnablesThenStartsAndWaitsForTheJob) {
    // The wrapper returns a bool because drive keeps its result in a std::optional, which cannot
    // hold void.
    EXPECT_TRUE(drive(main, [](LiveDaemonRegistration* r) -> async::Task<bool> {
        co_await r->registerDaemon();
        co_return true;
    }(&*registration)));
    // Subscribe has to precede StartUnit: a job can end right after the reply, and its JobRemoved
    // signal would be missed by a client that was not yet listening.
    EXPECT_EQ(calls(), (std::vector<std::string>{"EnableUnitFiles " + std::string(unit), "Subscribe",
                                                 "StartUnit " + std::string(unit)}));
    // The fake switched its unit file state to "enabled" when it handled EnableUnitFiles, so this
    // reads the effect of the registration back over the bus.
    EXPECT_EQ(drive(main, registration->status()), Status::enabled);
}

TEST_F(SystemdRegistrationTest, FailedJobsAndRefusalsAreErrorsWithTheBusErrorName) {
    const auto outcome = [&](async::Task<void> operation) { // the error's domain, or "ok"
        return drive(main, [](async::Task<void> task) -> async::Task<std::string> {
            try {
                co_await task;
            } catch (const DaemonRegistrationError& error) {
                co_return error.domain();
            }
            co_return "ok";
        }(std::move(operation)));
    };
    // The RestartUnit call itself still gets a normal reply. The failure arrives only in the
    // JobRemoved signal, so this passes only if the operation waits for the job's result.
    manager->withState([](auto& state) { state.jobResult = "failed"; });
    EXPECT_EQ(outcome(registration->restart()), "org.freedesktop.systemd1.JobFailed");
    manager->withState([](auto& state) {
        // Lets the stop job succeed again, so the error can only come from DisableUnitFiles.
        state.jobResult = "done";
        state.errors["DisableUnitFiles"] = "org.freedesktop.DBus.Error.AccessDenied";
    });
    EXPECT_EQ(outcome(registration->unregister()), "org.freedesktop.DBus.Error.AccessDenied");
    // The fake records a call before it refuses it, so the refused one is still the last entry.
    EXPECT_EQ(calls().back(), "DisableUnitFiles " + std::string(unit)); // stopped first
}

// Without a descriptor to stop it with, no operation starts a thread that the registration could
// not end: each fails at once with the reason, and the next one, with a descriptor again, works.
TEST_F(SystemdRegistrationTest, AnOperationThatCouldNotBeStoppedDoesNotStart) {
    // Captured by reference below, so it has to outlive the registration that keeps the callback.
    int refusals = 3; // the registration's own attempt, then the first two operations'
    LiveDaemonRegistration starved(unit, main, bus->address(), [&refusals]() -> SystemCallResult<UniqueFd> {
        if (refusals == 0) return LiveDaemonRegistration::stopEvent();
        --refusals;
        return SystemCallError{"make", EMFILE};
    });
    const auto registering = [](LiveDaemonRegistration* r) -> async::Task<std::string> {
        try {
            co_await r->registerDaemon();
        } catch (const DaemonRegistrationError& error) {
            co_return error.domain() + " " + std::to_string(error.code()) + " " + error.description();
        }
        co_return "ok";
    };
    EXPECT_EQ(drive(main, starved.status()), Status::unknown) << "no call was made, so nothing is known";
    EXPECT_EQ(drive(main, registering(&starved)),
              "errno " + std::to_string(EMFILE) +
                  " Failed to make the stop event of a service manager call: Too many open files");
    // The fake would have recorded even a status query, so an empty list shows that neither
    // operation reached the bus.
    EXPECT_TRUE(calls().empty());

    // The three refusals are used up, so the callback now hands out a real stop event and the same
    // registration works.
    EXPECT_EQ(drive(main, registering(&starved)), "ok");
    EXPECT_EQ(drive(main, starved.status()), Status::enabled);
}

// Linux lists one entry per live thread in this folder, and a default-constructed iterator marks
// the end.
std::size_t threadsOfThisProcess() {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/task"), {}));
}

// The application quits while an operation waits for the service manager (or for the user at the
// polkit dialog): its thread ends with the registration instead of waiting on unwatched.
TEST_F(SystemdRegistrationTest, AnOperationUnderWayEndsWithTheRegistration) {
    // StartUnit is answered but JobRemoved is never sent, which keeps the operation waiting for as
    // long as the test needs.
    manager->withState([](auto& state) { state.jobsFinish = false; });
    // Counted after the fixture has set up its manager and before the new registration exists, so
    // a later difference points to the latter.
    const std::size_t threadsBefore = threadsOfThisProcess();
    std::optional<LiveDaemonRegistration> own(std::in_place, unit, main, bus->address());
    std::optional<bool> registered;
    // Pointers are passed as parameters, which are copied into the coroutine's frame. Captures
    // would live in the temporary lambda, which is gone after this statement while the coroutine
    // is still suspended.
    auto registering = [](LiveDaemonRegistration* r, std::optional<bool>* done) -> async::Task<> {
        co_await r->registerDaemon();
        *done = true;
    }(&*own, &registered);
    // Waits until the manager has seen StartUnit. Destroying the registration earlier could end
    // the operation before it reached the wait for the job.
    ASSERT_TRUE(testing::eventually([&] {
        const auto made = calls();
        return std::find(made.begin(), made.end(), "StartUnit " + std::string(unit)) != made.end();
    }));

    own.reset(); // does not wait for the job
    // Checked directly after the reset, so the thread has to be gone by the time the destructor
    // returns.
    EXPECT_EQ(threadsOfThisProcess(), threadsBefore);
    // Gives work that was already posted a chance to run, so the next check would catch a late
    // report of success.
    main.runPending();
    EXPECT_FALSE(registered);
}

} // namespace
} // namespace lumivale
