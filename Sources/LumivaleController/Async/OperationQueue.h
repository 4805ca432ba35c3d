// A FIFO queue of asynchronous operations on the main thread: each operation runs alone, in
// submission order, also across its suspensions. An operation waits its turn with
// `auto hold = co_await queue.turn();` and keeps the queue while it holds the returned Hold; letting
// go of it (at the end of the scope, also when an exception leaves it) hands the queue on. The next
// waiting operation then starts as posted work of the executor, so a long row of operations that
// finish without suspending never nests on the stack. Main thread only.
#pragma once

#include "Platform/Timers/TimerService.h"

#include <coroutine>
#include <cstddef>
#include <deque>
#include <utility>

namespace lumivale::async {

class OperationQueue {
public:
    explicit OperationQueue(timers::Executor& main) : main_(main) {}
    OperationQueue(const OperationQueue&) = delete;
    OperationQueue& operator=(const OperationQueue&) = delete;

    // The running operation's turn; the queue moves on when it goes.
    class [[nodiscard]] Hold {
    public:
        explicit Hold(OperationQueue& queue) : queue_(&queue) {}
        Hold(Hold&& other) noexcept : queue_(std::exchange(other.queue_, nullptr)) {}
        Hold& operator=(Hold&&) = delete;
        Hold(const Hold&) = delete;
        ~Hold() {
            if (queue_) queue_->leave();
        }

    private:
        OperationQueue* queue_;
    };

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
        Hold await_resume() const noexcept { return Hold{queue_}; }

    private:
        OperationQueue& queue_;
    };

    Turn turn() { return Turn{*this}; }

    bool isBusy() const { return busy_; }
    std::size_t waitingCount() const { return waiting_.size(); }

private:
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

    timers::Executor& main_;
    bool busy_ = false;
    std::deque<std::coroutine_handle<>> waiting_;
};

} // namespace lumivale::async
