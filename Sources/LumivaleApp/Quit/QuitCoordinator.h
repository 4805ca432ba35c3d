// Carries out a quit: when a session runs or a lease is held, waits for the controller to stop the
// session and release the lease; otherwise waits for it to settle (its loop stopped, the work
// already under way finished), so that nothing is left waiting when the application exits. Either
// wait lasts at most releaseLimit seconds, so a hung helper cannot keep the application from
// quitting; then it tears down and terminates. Later requests while one is under way change
// nothing. Main thread only; nothing here runs a nested event loop.
#pragma once

#include "LumivaleApp/Quit/QuitPlan.h"
#include "Platform/Timers/ScheduledTimer.h"
#include "Platform/Timers/TimerService.h"

#include <functional>
#include <optional>

namespace lumivale::app {

class QuitCoordinator {
public:
    static constexpr double releaseLimit = 10.0;

    struct State {
        bool sessionActive = false;
        bool holdingLease = false;
    };

    struct Actions {
        std::function<State()> state;
        // Whether the desktop session or the system is going down right now (log-out, shut-down).
        std::function<bool()> sessionEnding;
        // Stops the controller's loop; calls `done` once the loop and the work under way have ended.
        std::function<void(std::function<void()> done)> settle;
        // Stops the session and releases the lease, then settles as above; calls `done` once
        // finished (also after failures).
        std::function<void(bool forceSleepIfLidClosed, std::function<void()> done)> prepareForQuit;
        // Unregisters the system hooks and removes the state file.
        std::function<void()> teardown;
        // Leaves the event loop.
        std::function<void()> terminate;
    };

    QuitCoordinator(timers::TimerService& timers, Actions actions);
    QuitCoordinator(const QuitCoordinator&) = delete;
    QuitCoordinator& operator=(const QuitCoordinator&) = delete;

    // Set once the system announced that it powers off; never reset.
    void systemWillPowerOff() { systemPoweringOff_ = true; }
    bool systemPoweringOff() const { return systemPoweringOff_; }

    void requestQuit(QuitCause cause);
    bool quitting() const { return quitting_; }
    // A quit has started and has not yet torn down and terminated.
    bool underWay() const { return quitting_ && !finished_; }
    // The plan of the quit under way, if any.
    const std::optional<QuitPlan>& plan() const { return plan_; }

private:
    void finish();

    timers::TimerService& timers_;
    Actions actions_;
    bool systemPoweringOff_ = false;
    bool quitting_ = false;
    bool finished_ = false;
    std::optional<QuitPlan> plan_;
    timers::ScheduledTimer limit_;
};

} // namespace lumivale::app
