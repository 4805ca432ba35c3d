#include "LumivaleApp/Quit/QuitCoordinator.h"

#include <memory>

namespace lumivale::app {

QuitCoordinator::QuitCoordinator(timers::TimerService& timers, Actions actions)
    : timers_(timers), actions_(std::move(actions)) {}

QuitCoordinator::~QuitCoordinator() {
    if (limit_) timers_.cancel(*limit_);
}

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
    limit_ = timers_.schedule(releaseLimit, [this] {
        limit_.reset();
        finish();
    });
    if (plan_->waitForRelease) actions_.prepareForQuit(plan_->forceSleepIfLidClosed, [this] { finish(); });
    else actions_.settle([this] { finish(); });
}

void QuitCoordinator::finish() {
    if (finished_) return;
    finished_ = true;
    if (limit_) {
        timers_.cancel(*limit_);
        limit_.reset();
    }
    if (actions_.teardown) actions_.teardown();
    if (actions_.terminate) actions_.terminate();
}

} // namespace lumivale::app
