#include "LumivaleApp/Quit/QuitCoordinator.h"

#include <memory>

namespace lumivale::app {

QuitCoordinator::QuitCoordinator(timers::TimerService& timers, Actions actions)
    : timers_(timers), actions_(std::move(actions)) {}

void QuitCoordinator::requestQuit(QuitCause cause) {
    if (quitting_) return;
    quitting_ = true;
    const State state = actions_.state ? actions_.state() : State{};
    const bool ending = cause != QuitCause::sessionEnd && actions_.sessionEnding && actions_.sessionEnding();
    plan_ = planQuit(state.sessionActive, state.holdingLease, systemPoweringOff_, cause, ending);
    if (plan_->waitForRelease ? !actions_.prepareForQuit : !actions_.settle) {
        finish();
        return;
    }
    limit_ = timers::ScheduledTimer(timers_, releaseLimit, [this] { finish(); });
    if (plan_->waitForRelease) actions_.prepareForQuit(plan_->forceSleepIfLidClosed, [this] { finish(); });
    else actions_.settle([this] { finish(); });
}

void QuitCoordinator::finish() {
    if (finished_) return;
    finished_ = true;
    limit_.cancel();
    if (actions_.teardown) actions_.teardown();
    if (actions_.terminate) actions_.terminate();
}

} // namespace lumivale::app
