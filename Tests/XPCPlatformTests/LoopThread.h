// A PollEventLoop running on its own thread, with a way to run work there and wait for it.
#pragma once

#include "Platform/XPC/PollEventLoop.h"

#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>
#include <type_traits>

namespace lumivale::testing {

class LoopThread {
public:
    LoopThread() : thread_([this] { loop_.run(); }) {}
    ~LoopThread() { stop(); }

    xpc::PollEventLoop& loop() { return loop_; }

    // Runs `work` on the loop's thread and returns its result.
    template <class F> auto run(F work) -> std::invoke_result_t<F> {
        using R = std::invoke_result_t<F>;
        std::promise<R> done;
        auto result = done.get_future();
        loop_.post([&] {
            if constexpr (std::is_void_v<R>) {
                work();
                done.set_value();
            } else {
                done.set_value(work());
            }
        });
        if (result.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
            throw std::runtime_error("the loop did not run the work");
        return result.get();
    }

    void stop() {
        if (!thread_.joinable()) return;
        loop_.stop();
        thread_.join();
    }

private:
    xpc::PollEventLoop loop_;
    std::thread thread_;
};

// Waits for a value that another thread delivers once.
template <class T> class Delivery {
public:
    void deliver(T value) {
        std::lock_guard lock(mutex_);
        if (!delivered_) {
            delivered_ = true;
            promise_.set_value(std::move(value));
        }
    }
    T wait() {
        auto future = promise_.get_future();
        if (future.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
            throw std::runtime_error("nothing was delivered");
        return future.get();
    }

private:
    std::mutex mutex_;
    bool delivered_ = false;
    std::promise<T> promise_;
};

} // namespace lumivale::testing
