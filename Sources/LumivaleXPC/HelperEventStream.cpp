/*
 * Hands events from a producer to one consumer, straight to a stored handler when one waits and
 * through a buffer otherwise. A handler is stored only while the buffer is empty, so the two are
 * never both filled. Handlers are called after the lock is released, so one may call next() again
 * without deadlocking.
 */
#include "LumivaleXPC/HelperEventStream.h"

namespace lumivale {

void HelperEventStream::yield(HelperClientEvent event) {
    NextHandler handler;
    {
        std::lock_guard lock(mutex_);
        if (finished_) return;
        if (waiting_) {
            handler = std::move(waiting_);
            // A moved-from std::function has an unspecified state, so it is cleared explicitly to
            // keep the handler to a single call.
            waiting_ = nullptr;
        } else {
            buffered_.push_back(event);
            if (buffered_.size() > bufferLimit) buffered_.pop_front();
            return;
        }
    }
    handler(event);
}

void HelperEventStream::finish() {
    NextHandler handler;
    {
        std::lock_guard lock(mutex_);
        if (finished_) return;
        finished_ = true;
        // Buffered events stay readable; only a waiting consumer learns of the end now.
        handler = std::move(waiting_);
        waiting_ = nullptr;
    }
    if (handler) handler(std::nullopt);
}

std::optional<HelperClientEvent> HelperEventStream::tryNext() {
    std::lock_guard lock(mutex_);
    if (buffered_.empty()) return std::nullopt;
    const HelperClientEvent event = buffered_.front();
    buffered_.pop_front();
    return event;
}

bool HelperEventStream::isFinished() const {
    std::lock_guard lock(mutex_);
    return finished_ && buffered_.empty();
}

void HelperEventStream::next(NextHandler handler) {
    std::optional<HelperClientEvent> event;
    {
        std::lock_guard lock(mutex_);
        // Buffered events come before the end: with two left after finish(), two calls deliver
        // them and the third gets nothing.
        if (!buffered_.empty()) {
            event = buffered_.front();
            buffered_.pop_front();
        } else if (!finished_) {
            waiting_ = std::move(handler);
            return;
        }
    }
    handler(event);
}

} // namespace lumivale
