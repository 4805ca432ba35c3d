// A FIFO queue of asynchronous operations on the main thread: each operation runs alone, in
// submission order, also across its suspensions. An operation waits its turn with
// `co_await queue.turn()` and ends it with `queue.leave()`; the next waiting operation then starts
// as posted work of the executor, so a long row of operations that finish without suspending never
// nests on the stack. Main thread only.
#pragma once

#include "Platform/Timers/TimerService.h"

#include <coroutine>
#include <cstddef>
#include <deque>

namespace lumivale::async {

class OperationQueue {
public:
    explicit OperationQueue(timers::Executor& main) : main_(main) {}
    OperationQueue(const OperationQueue&) = delete;
    OperationQueue& operator=(const OperationQueue&) = delete;

    class Turn {
    public:
        explicit Turn(OperationQueue& queue) : queue_(queue) {}
        // Free and nobody waiting: the operation runs at once.
        bool await_ready() {
            if (queue_.busy_ || !queue_.waiting_.empty()) return false;
            queue_.busy_ = true;
            return true;
        }
        void await_suspend(std::coroutine_handle<> caller) { queue_.waiting_.push_back(caller); }
        void await_resume() const noexcept {}

    private:
        OperationQueue& queue_;
    };

    Turn turn() { return Turn{*this}; }
    // The running operation has finished: hands the queue to the next one.
    void leave() {
        if (waiting_.empty()) {
            busy_ = false;
            return;
        }
        auto next = waiting_.front();
        waiting_.pop_front();
        main_.post([next] { next.resume(); });
    }

    bool isBusy() const { return busy_; }
    std::size_t waitingCount() const { return waiting_.size(); }

private:
    timers::Executor& main_;
    bool busy_ = false;
    std::deque<std::coroutine_handle<>> waiting_;
};

} // namespace lumivale::async
