// Cancellation of long-running tasks (the controller's evaluation loop and its consumer of helper
// events): a source that cancels once, and tokens that awaitables consult and register with.
// Main thread only: the source, its tokens and every registration live on one thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>

namespace lumivale::async {

namespace detail {
struct CancellationState {
    bool cancelled = false;
    std::uint64_t nextID = 1;
    std::map<std::uint64_t, std::function<void()>> callbacks;
};
} // namespace detail

// Removes its callback when destroyed; moving it keeps the callback registered.
class CancellationRegistration {
public:
    CancellationRegistration() = default;
    CancellationRegistration(std::weak_ptr<detail::CancellationState> state, std::uint64_t id)
        : state_(std::move(state)), id_(id) {}
    CancellationRegistration(CancellationRegistration&& other) noexcept
        : state_(std::move(other.state_)), id_(std::exchange(other.id_, 0)) {}
    CancellationRegistration& operator=(CancellationRegistration&& other) noexcept {
        if (this != &other) {
            reset();
            state_ = std::move(other.state_);
            id_ = std::exchange(other.id_, 0);
        }
        return *this;
    }
    CancellationRegistration(const CancellationRegistration&) = delete;
    CancellationRegistration& operator=(const CancellationRegistration&) = delete;
    ~CancellationRegistration() { reset(); }

    void reset() {
        if (auto state = state_.lock(); state && id_ != 0) state->callbacks.erase(id_);
        state_.reset();
        id_ = 0;
    }

private:
    std::weak_ptr<detail::CancellationState> state_;
    std::uint64_t id_ = 0;
};

// A default token is never cancelled.
class CancellationToken {
public:
    CancellationToken() = default;
    explicit CancellationToken(std::shared_ptr<detail::CancellationState> state) : state_(std::move(state)) {}

    bool isCancelled() const { return state_ && state_->cancelled; }
    // Calls `callback` once when the source cancels. When it has cancelled already, calls it at
    // once and returns an empty registration.
    CancellationRegistration onCancel(std::function<void()> callback) const {
        if (!state_) return {};
        if (state_->cancelled) {
            callback();
            return {};
        }
        const auto id = state_->nextID++;
        state_->callbacks.emplace(id, std::move(callback));
        return CancellationRegistration{state_, id};
    }

private:
    std::shared_ptr<detail::CancellationState> state_;
};

class CancellationSource {
public:
    CancellationSource() : state_(std::make_shared<detail::CancellationState>()) {}

    CancellationToken token() const { return CancellationToken{state_}; }
    bool isCancelled() const { return state_->cancelled; }
    // Runs every registered callback once, in the order registered; later calls do nothing.
    void cancel() {
        if (state_->cancelled) return;
        state_->cancelled = true;
        auto callbacks = std::move(state_->callbacks);
        state_->callbacks.clear();
        for (auto& [id, callback] : callbacks) callback();
    }

private:
    std::shared_ptr<detail::CancellationState> state_;
};

} // namespace lumivale::async
