// An asynchronous stream of values for one consumer coroutine on the main thread, fed from any
// thread: the helper gateway's connection events are one.
//
//     async::AsyncStream<HelperClientEvent> events{main};
//     events.yield(HelperClientEvent::interrupted);   // producer, any thread
//     while (auto event = co_await events.next(token)) { ... }   // consumer, main thread
//
// Copies share one stream. It keeps the `bufferLimit` newest values nobody has taken yet (the
// oldest is dropped when one more arrives). next() gives the next value, or nothing when the
// stream has finished and every value was taken, or when the token is cancelled; the consumer then
// resumes on the executor given at construction. One consumer at a time: a second next() while
// another still waits ends the first one's wait with nothing. The stream keeps the executor's
// handle, so a producer that feeds it after the executor has gone (a thread still running at quit)
// posts nothing.
#pragma once

#include "LumivaleController/Async/Cancellation.h"
#include "Platform/Timers/TimerService.h"

#include <coroutine>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace lumivale::async {

template <class T> class AsyncStream {
    struct State;

public:
    static constexpr std::size_t defaultBufferLimit = 16;

    explicit AsyncStream(timers::Executor& consumer, std::size_t bufferLimit = defaultBufferLimit)
        : state_(std::make_shared<State>(consumer.handle(), bufferLimit == 0 ? 1 : bufferLimit)) {}

    // Producer side, any thread. Values after finish() are dropped.
    void yield(T value) const {
        std::coroutine_handle<> waiter;
        {
            std::lock_guard lock{state_->mutex};
            if (state_->finished) return;
            if (state_->waiter) {
                *state_->waiter->slot = std::move(value);
                waiter = takeWaiter();
            } else {
                state_->buffered.push_back(std::move(value));
                if (state_->buffered.size() > state_->bufferLimit) state_->buffered.pop_front();
            }
        }
        if (waiter) state_->executor->post([waiter] { waiter.resume(); });
    }
    void finish() const {
        std::coroutine_handle<> waiter;
        {
            std::lock_guard lock{state_->mutex};
            state_->finished = true;
            if (state_->waiter && state_->buffered.empty()) waiter = takeWaiter();
        }
        if (waiter) state_->executor->post([waiter] { waiter.resume(); });
    }

    bool isFinished() const {
        std::lock_guard lock{state_->mutex};
        return state_->finished && state_->buffered.empty();
    }

    class Next {
    public:
        Next(std::shared_ptr<State> state, CancellationToken token)
            : state_(std::move(state)), token_(std::move(token)) {}

        bool await_ready() {
            if (token_.isCancelled()) return true;
            std::lock_guard lock{state_->mutex};
            return takeBuffered() || state_->finished;
        }
        bool await_suspend(std::coroutine_handle<> caller) {
            std::coroutine_handle<> displaced;
            {
                std::lock_guard lock{state_->mutex};
                if (takeBuffered() || state_->finished) return false;
                if (state_->waiter) displaced = std::exchange(state_->waiter, std::nullopt)->handle;
                state_->waiter = Waiter{caller, &value_, ++state_->nextWaiterID};
                waiterID_ = state_->nextWaiterID;
            }
            if (displaced) state_->executor->post([displaced] { displaced.resume(); });
            registration_ = token_.onCancel([state = state_, id = waiterID_] {
                std::coroutine_handle<> waiter;
                {
                    std::lock_guard lock{state->mutex};
                    if (state->waiter && state->waiter->id == id)
                        waiter = std::exchange(state->waiter, std::nullopt)->handle;
                }
                if (waiter) state->executor->post([waiter] { waiter.resume(); });
            });
            return true;
        }
        std::optional<T> await_resume() {
            registration_.reset();
            return std::move(value_);
        }

    private:
        bool takeBuffered() {
            if (state_->buffered.empty()) return false;
            value_ = std::move(state_->buffered.front());
            state_->buffered.pop_front();
            return true;
        }

        std::shared_ptr<State> state_;
        CancellationToken token_;
        std::optional<T> value_;
        std::uint64_t waiterID_ = 0;
        Observation registration_;
    };

    // Consumer side, main thread.
    Next next(CancellationToken token = {}) const { return Next{state_, std::move(token)}; }

private:
    struct Waiter {
        std::coroutine_handle<> handle;
        std::optional<T>* slot;
        std::uint64_t id;
    };
    struct State {
        State(std::shared_ptr<timers::Executor> runOn, std::size_t limit)
            : executor(std::move(runOn)), bufferLimit(limit) {}
        const std::shared_ptr<timers::Executor> executor;
        const std::size_t bufferLimit;
        std::mutex mutex;
        std::deque<T> buffered;
        std::optional<Waiter> waiter;
        std::uint64_t nextWaiterID = 0;
        bool finished = false;
    };

    // With the lock held.
    std::coroutine_handle<> takeWaiter() const { return std::exchange(state_->waiter, std::nullopt)->handle; }

    std::shared_ptr<State> state_;
};

} // namespace lumivale::async
