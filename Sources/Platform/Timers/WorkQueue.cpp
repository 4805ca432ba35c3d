/*
 * Passes work from posting threads to the loop through a deque and a closed flag under one mutex.
 * A batch is moved out under the lock and run without it, so items may post more. Closing leaves
 * the waiting items in place; takeAll hands them over.
 */
#include "Platform/Timers/WorkQueue.h"

namespace lumivale::timers {

bool WorkQueue::push(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    if (closed_) return false; // `work` is destroyed on return, outside the lock
    items_.push_back(std::move(work));
    return true;
}

bool WorkQueue::runBatch(std::size_t limit, const Diagnostics& diagnostics) {
    std::deque<std::function<void()>> batch;
    bool more = false;
    {
        std::lock_guard lock(mutex_);
        while (!items_.empty() && batch.size() < limit) {
            batch.push_back(std::move(items_.front()));
            items_.pop_front();
        }
        more = !items_.empty();
    }
    for (auto& item : batch) {
        // Checked before each item, since an earlier one may have closed the queue; the rest of
        // the batch is then destroyed unrun.
        if (isClosed()) return false;
        runGuarded("Posted work", item, diagnostics);
    }
    return more;
}

void WorkQueue::close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
}

std::deque<std::function<void()>> WorkQueue::takeAll() {
    std::lock_guard lock(mutex_);
    return std::exchange(items_, {});
}

bool WorkQueue::isClosed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

bool WorkQueue::isReady() const {
    std::lock_guard lock(mutex_);
    return closed_ || !items_.empty();
}

} // namespace lumivale::timers
