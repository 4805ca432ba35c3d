// An awaitable that moves the awaiting coroutine onto an executor: `co_await resumeOn(main);` ends
// the current step and continues as posted work of `main`. The controller uses it to run each
// queued operation in a fresh step, so a long chain of operations that finish without suspending
// never nests resumptions on the stack.
#pragma once

#include "Platform/Timers/TimerService.h"

#include <coroutine>

namespace lumivale::async {

class ResumeOn {
public:
    explicit ResumeOn(timers::Executor& executor) : executor_(executor) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> caller) const {
        executor_.post([caller] { caller.resume(); });
    }
    void await_resume() const noexcept {}

private:
    timers::Executor& executor_;
};

inline ResumeOn resumeOn(timers::Executor& executor) { return ResumeOn{executor}; }

} // namespace lumivale::async
