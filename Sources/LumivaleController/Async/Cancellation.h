// Cancellation of long-running tasks (the controller's evaluation loop and its consumer of helper
// events): a source that cancels once, and tokens that awaitables consult and register with.
// Main thread only: the source, its tokens and every registration live on one thread.
#pragma once

#include "Platform/Observation/ObserverList.h"

#include <functional>
#include <memory>
#include <utility>

namespace lumivale::async {

namespace detail {
struct CancellationState {
    bool cancelled = false;
    ObserverList<std::function<void()>> callbacks;
};
} // namespace detail

// A default token is never cancelled.
class CancellationToken {
public:
    CancellationToken() = default;
    explicit CancellationToken(std::shared_ptr<detail::CancellationState> state) : state_(std::move(state)) {}

    bool isCancelled() const { return state_ && state_->cancelled; }
    // Calls `callback` once when the source cancels, unless the returned observation has gone by
    // then. When it has cancelled already, calls it at once and returns an empty observation.
    Observation onCancel(std::function<void()> callback) const {
        if (!state_) return {};
        if (state_->cancelled) {
            callback();
            return {};
        }
        return state_->callbacks.add(std::move(callback));
    }

private:
    std::shared_ptr<detail::CancellationState> state_;
};

class CancellationSource {
public:
    CancellationSource() : state_(std::make_shared<detail::CancellationState>()) {}

    CancellationToken token() const { return CancellationToken{state_}; }
    bool isCancelled() const { return state_->cancelled; }
    // Runs every registered callback once, in the order registered (one observer list round);
    // later calls do nothing.
    void cancel() {
        if (state_->cancelled) return;
        state_->cancelled = true;
        state_->callbacks.notify();
    }

private:
    std::shared_ptr<detail::CancellationState> state_;
};

} // namespace lumivale::async
