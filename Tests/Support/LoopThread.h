// A PollEventLoop running on its own thread, with a way to run work there and wait for it.
#pragma once

#include "Platform/Timers/PollEventLoop.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <type_traits>

namespace lumivale::testing {

class LoopThread {
public:
    LoopThread() : thread_([this] { loop_.run(); }) {}
    ~LoopThread() { stop(); }

    timers::PollEventLoop& loop() { return loop_; }

    // Runs `work` on the loop's thread and returns its result.
    template <class F> auto run(F work) -> std::invoke_result_t<F>;

    void stop() {
        if (!thread_.joinable()) return;
        loop_.stop();
        thread_.join();
    }

private:
    timers::PollEventLoop loop_;
    std::thread thread_;
};

// Waits for a value that another thread delivers once. The deliverer is done with the object by
// the time wait() returns, so a Delivery may live on the waiter's stack.
template <class T> class Delivery {
public:
    void deliver(T value) {
        std::lock_guard lock(mutex_);
        if (value_) return;
        value_.emplace(std::move(value));
        ready_.notify_all();
    }
    T wait() {
        std::unique_lock lock(mutex_);
        if (!ready_.wait_for(lock, std::chrono::seconds(10), [&] { return value_.has_value(); }))
            throw std::runtime_error("nothing was delivered");
        return std::move(*value_);
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::optional<T> value_;
};

template <class F> auto LoopThread::run(F work) -> std::invoke_result_t<F> {
    using R = std::invoke_result_t<F>;
    if constexpr (std::is_void_v<R>) {
        Delivery<bool> done;
        loop_.post([&] {
            work();
            done.deliver(true);
        });
        done.wait();
    } else {
        Delivery<R> done;
        loop_.post([&] { done.deliver(work()); });
        return done.wait();
    }
}

} // namespace lumivale::testing
