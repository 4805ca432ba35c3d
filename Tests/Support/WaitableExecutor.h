// The main thread's queue as a test drives it: work posted from any thread (a worker, the helper
// client's I/O thread) waits until the test thread takes it, so coroutines resume on the test
// thread as they would on the application's main thread.
#pragma once

#include "Platform/Timers/ExecutorGate.h"
#include "Platform/Timers/TimerService.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace lumivale::testing {

class WaitableExecutor final : public timers::Executor {
public:
    void post(std::function<void()> work) override {
        {
            std::lock_guard lock{mutex_};
            posted_.push_back(std::move(work));
        }
        wake_.notify_one();
    }
    std::shared_ptr<timers::Executor> handle() override { return gate_.handle(); }

    // Runs posted work until `done` holds; false when no work came within the deadline.
    bool runUntil(const std::function<bool()>& done, std::chrono::seconds deadline = std::chrono::seconds{30}) {
        while (!done()) {
            std::unique_lock lock{mutex_};
            if (!wake_.wait_for(lock, deadline, [this] { return !posted_.empty(); })) return false;
            auto work = std::move(posted_.front());
            posted_.pop_front();
            lock.unlock();
            work();
        }
        return true;
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> posted_;
    timers::ExecutorGate gate_{*this}; // last: closes before the rest goes
};

} // namespace lumivale::testing
