// A value that arrives once, from any thread, and is awaited by one coroutine that resumes on the
// executor given at construction (the main thread): the bridge from callback APIs (the helper
// client's completions, a snapshot read on another thread) into the controller's coroutines.
//
//     async::OneShot<SystemSnapshot> reading{main};
//     worker.run([reading, ...] { reading.complete(readMachine()); });
//     SystemSnapshot snapshot = co_await reading;
//
// Copies share one state; the first complete() wins and later ones are ignored. When the value is
// there before the coroutine suspends, it continues at once without a hop. A OneShot that is
// never completed leaves its coroutine suspended for good, so every producer must complete it
// (with an error value if need be). The OneShot keeps the executor's handle, so a producer that
// completes it after the executor has gone (a thread still running at quit) posts nothing.
#pragma once

#include "Platform/Timers/TimerService.h"

#include <coroutine>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace lumivale::async {

template <class T> class OneShot {
public:
    explicit OneShot(timers::Executor& resumeOn) : state_(std::make_shared<State>(resumeOn.handle())) {}

    // Any thread. Returns whether this call delivered the value (false when one came before).
    bool complete(T value) const {
        std::coroutine_handle<> waiter;
        {
            std::lock_guard lock{state_->mutex};
            if (state_->value) return false;
            state_->value.emplace(std::move(value));
            waiter = std::exchange(state_->waiter, nullptr);
        }
        if (waiter) state_->executor->post([waiter] { waiter.resume(); });
        return true;
    }

    bool isCompleted() const {
        std::lock_guard lock{state_->mutex};
        return state_->value.has_value();
    }

    bool await_ready() const { return isCompleted(); }
    // Returns false (go on at once) when the value arrived in the meantime.
    bool await_suspend(std::coroutine_handle<> caller) const {
        std::lock_guard lock{state_->mutex};
        if (state_->value) return false;
        state_->waiter = caller;
        return true;
    }
    T await_resume() const {
        std::lock_guard lock{state_->mutex};
        return std::move(*state_->value);
    }

private:
    struct State {
        explicit State(std::shared_ptr<timers::Executor> runOn) : executor(std::move(runOn)) {}
        const std::shared_ptr<timers::Executor> executor;
        std::mutex mutex;
        std::optional<T> value;
        std::coroutine_handle<> waiter;
    };
    std::shared_ptr<State> state_;
};

} // namespace lumivale::async
