// An awaitable pause on the timer interface, so that every wait of the controller runs on virtual
// time in tests: `bool slept = co_await sleep(main, 5, token);` gives true when the time passed and
// false when the token was cancelled first (or already). The timer is the continuous clock of the
// executor's timer service; the coroutine resumes on the executor's thread.
#pragma once

#include "LumivaleController/Async/Cancellation.h"
#include "Platform/Observation/Observation.h"
#include "Platform/Timers/ScheduledTimer.h"
#include "Platform/Timers/TimerService.h"

#include <coroutine>
#include <memory>

namespace lumivale::async {

class Sleep {
public:
    Sleep(timers::MainExecutor& main, double seconds, CancellationToken token = {})
        : main_(main), seconds_(seconds), token_(std::move(token)) {}

    bool await_ready() const { return token_.isCancelled(); }
    void await_suspend(std::coroutine_handle<> caller) {
        state_ = std::make_shared<State>();
        state_->caller = caller;
        std::weak_ptr<State> weak = state_;
        // The timer fires on the executor's thread; the wake-up is posted so that the sleeper never
        // runs inside the timer service's or the canceller's own call.
        state_->timer = timers::ScheduledTimer(main_, seconds_, [this, weak] {
            if (auto state = weak.lock()) finish(*state, true);
        });
        registration_ = token_.onCancel([this, weak] {
            if (auto state = weak.lock()) {
                state->timer.cancel();
                finish(*state, false);
            }
        });
    }
    bool await_resume() const { return state_ ? state_->slept : false; }

private:
    struct State {
        std::coroutine_handle<> caller;
        timers::ScheduledTimer timer;
        bool finished = false;
        bool slept = false;
    };

    void finish(State& state, bool slept) {
        if (state.finished) return;
        state.finished = true;
        state.slept = slept;
        main_.post([caller = state.caller] { caller.resume(); });
    }

    timers::MainExecutor& main_;
    double seconds_;
    CancellationToken token_;
    std::shared_ptr<State> state_;
    Observation registration_;
};

inline Sleep sleep(timers::MainExecutor& main, double seconds, CancellationToken token = {}) {
    return Sleep{main, seconds, std::move(token)};
}

} // namespace lumivale::async
