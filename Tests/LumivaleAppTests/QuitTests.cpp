#include "LumivaleApp/Quit/QuitCoordinator.h"
#include "LumivaleApp/Shell/ApplicationLoop.h"
#include "LumivaleApp/Shell/QtMainExecutor.h"

#include "Platform/Timers/ManualTimerService.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumivale::app {
namespace {

TEST(QuitPlan, WaitsOnlyWithASessionOrLeaseAndForcesSleepOnlyForAnOrdinaryQuit) {
    const struct {
        bool active, lease, poweringOff;
        QuitCause cause;
        bool ending;
        QuitPlan plan;
    } cases[] = {
        {false, false, false, QuitCause::user, false, {false, false}},
        {false, false, true, QuitCause::sessionEnd, true, {false, false}},
        {true, true, false, QuitCause::user, false, {true, true}},
        {true, false, false, QuitCause::signal, false, {true, true}},
        {false, true, false, QuitCause::user, false, {true, true}}, // ended session, lease still held
        {true, true, false, QuitCause::sessionEnd, false, {true, false}},
        {true, true, false, QuitCause::signal, true, {true, false}}, // SIGTERM at log-out
        {true, true, true, QuitCause::user, false, {true, false}},   // after the power-off announcement
    };
    for (const auto& c : cases)
        EXPECT_EQ(planQuit(c.active, c.lease, c.poweringOff, c.cause, c.ending), c.plan)
            << c.active << c.lease << c.poweringOff << int(c.cause) << c.ending;
}

struct QuitFixture : ::testing::Test {
    timers::ManualTimerService timers;
    QuitCoordinator::State state;
    bool ending = false;
    std::vector<std::string> calls;
    std::function<void()> releaseDone;
    std::function<void()> settled;
    std::optional<bool> forceSleep;

    QuitCoordinator make() {
        return QuitCoordinator(timers, {
                                           .state = [this] { return state; },
                                           .sessionEnding = [this] { return ending; },
                                           .settle =
                                               [this](std::function<void()> done) {
                                                   calls.push_back("settle");
                                                   settled = std::move(done);
                                               },
                                           .prepareForQuit =
                                               [this](bool force, std::function<void()> done) {
                                                   calls.push_back("prepare");
                                                   forceSleep = force;
                                                   releaseDone = std::move(done);
                                               },
                                           .teardown = [this] { calls.push_back("teardown"); },
                                           .terminate = [this] { calls.push_back("terminate"); },
                                       });
    }
};

TEST_F(QuitFixture, IdleQuitWaitsOnlyForTheControllerToSettle) {
    auto quit = make();
    quit.requestQuit(QuitCause::user);
    EXPECT_EQ(calls, (std::vector<std::string>{"settle"}));
    settled();
    EXPECT_EQ(calls, (std::vector<std::string>{"settle", "teardown", "terminate"}));
    EXPECT_EQ(timers.scheduledCount(), 0u);
    EXPECT_FALSE(forceSleep) << "no release";

    // Work that never ends (a hung helper call) holds the quit back no longer than the limit.
    calls.clear();
    auto stuck = make();
    stuck.requestQuit(QuitCause::signal);
    timers.advance(QuitCoordinator::releaseLimit);
    EXPECT_EQ(calls, (std::vector<std::string>{"settle", "teardown", "terminate"}));
}

TEST_F(QuitFixture, AHeldSessionDelaysTerminationUntilTheReleaseIsDone) {
    state = {true, true};
    auto quit = make();
    quit.requestQuit(QuitCause::user);
    EXPECT_EQ(calls, (std::vector<std::string>{"prepare"}));
    EXPECT_EQ(forceSleep, true);
    quit.requestQuit(QuitCause::signal); // a second request changes nothing
    timers.advance(3);
    EXPECT_EQ(calls.size(), 1u);
    releaseDone();
    EXPECT_EQ(calls, (std::vector<std::string>{"prepare", "teardown", "terminate"}));
    EXPECT_EQ(timers.scheduledCount(), 0u);
    releaseDone(); // late second completion is harmless
    EXPECT_EQ(calls.size(), 3u);
}

TEST_F(QuitFixture, AHungHelperCannotKeepTheApplicationFromQuittingBeyondTenSeconds) {
    state = {false, true};
    auto quit = make();
    quit.requestQuit(QuitCause::signal);
    timers.advance(9.99);
    EXPECT_EQ(calls, (std::vector<std::string>{"prepare"}));
    timers.advance(0.01);
    EXPECT_EQ(calls, (std::vector<std::string>{"prepare", "teardown", "terminate"}));
    releaseDone(); // the release that finally returns finds the quit done
    EXPECT_EQ(calls.size(), 3u);
}

TEST_F(QuitFixture, LogOutAndPowerOffReleaseWithoutForcedSleep) {
    state = {true, true};
    {
        ending = true;
        auto quit = make();
        quit.requestQuit(QuitCause::signal);
        EXPECT_EQ(forceSleep, false);
    }
    {
        ending = false;
        forceSleep.reset();
        auto quit = make();
        quit.systemWillPowerOff();
        quit.requestQuit(QuitCause::user);
        EXPECT_EQ(forceSleep, false);
    }
}

// A session manager that ends the session makes Qt leave the event loop on its own; the quit that
// this starts still runs to its end, releasing the lease, before the loop stops for good.
TEST(ApplicationLoop, AQuitStartedWhenQtLeavesTheLoopRunsToItsEnd) {
    QtMainExecutor executor;
    std::vector<std::string> calls;
    QuitCoordinator quit(executor, {
                                       .state =
                                           [] {
                                               return QuitCoordinator::State{true, true};
                                           },
                                       .prepareForQuit =
                                           [&](bool, std::function<void()> done) {
                                               calls.push_back("prepare");
                                               // The helper answers a moment later.
                                               QTimer::singleShot(20, [&calls, done] {
                                                   calls.push_back("released");
                                                   done();
                                               });
                                           },
                                       .teardown = [&] { calls.push_back("teardown"); },
                                       .terminate =
                                           [&] {
                                               calls.push_back("terminate");
                                               QCoreApplication::quit();
                                           },
                                   });
    const auto connection = QObject::connect(qApp, &QCoreApplication::aboutToQuit, [&] {
        if (!quit.quitting()) quit.requestQuit(QuitCause::sessionEnd);
    });
    QTimer::singleShot(0, [] { QCoreApplication::quit(); }); // the session manager's doing
    runApplicationLoop([&] { return quit.underWay(); });
    QObject::disconnect(connection);
    EXPECT_EQ(calls, (std::vector<std::string>{"prepare", "released", "teardown", "terminate"}));
}

} // namespace
} // namespace lumivale::app
