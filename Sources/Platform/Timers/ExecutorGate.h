// The handle an executor gives out (Executor::handle()): work posted through it reaches the
// executor while the gate is open and is dropped once the gate has closed. An executor keeps its
// gate as its last member, so the gate closes before anything else of the executor goes; a post
// that is passing the gate at that moment finishes first.
#pragma once

#include "Platform/Timers/TimerService.h"

#include <memory>
#include <mutex>
#include <shared_mutex>

namespace lumivale::timers {

class ExecutorGate {
public:
    explicit ExecutorGate(Executor& target) : state_(std::make_shared<State>(&target)) {}
    ~ExecutorGate() { close(); }
    ExecutorGate(const ExecutorGate&) = delete;
    ExecutorGate& operator=(const ExecutorGate&) = delete;

    // From now on posting through a handle drops the work. Any thread.
    void close() {
        std::unique_lock lock(state_->mutex);
        state_->target = nullptr;
    }

    std::shared_ptr<Executor> handle() const { return std::make_shared<Handle>(state_); }

private:
    struct State {
        explicit State(Executor* executor) : target(executor) {}
        std::shared_mutex mutex;
        Executor* target;
    };

    class Handle final : public Executor {
    public:
        explicit Handle(std::shared_ptr<State> state) : state_(std::move(state)) {}
        void post(std::function<void()> work) override {
            std::shared_lock lock(state_->mutex);
            if (state_->target != nullptr) state_->target->post(std::move(work));
        }
        std::shared_ptr<Executor> handle() override { return std::make_shared<Handle>(state_); }

    private:
        std::shared_ptr<State> state_;
    };

    std::shared_ptr<State> state_;
};

} // namespace lumivale::timers
