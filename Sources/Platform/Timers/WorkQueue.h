// Work posted to a loop from any thread and run on the loop's thread in the order posted, a bounded
// batch per round, so that a flood of posted work never holds the loop's other sources back for long.
#pragma once

#include "Platform/Timers/DeadlineScheduler.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace lumivale::timers {

class WorkQueue {
public:
    // Any thread. False, and `work` dropped, once the queue is closed.
    bool push(std::function<void()> work);
    // Runs at most `limit` of the items waiting, in order, each guarded (see runGuarded); stops
    // early once the queue is closed. Returns whether work is still waiting.
    bool runBatch(std::size_t limit, const Diagnostics& diagnostics);

    // Any thread: nothing more is taken or run after the item running now.
    void close();
    // What still waits, handed over so that the caller chooses where it is destroyed.
    std::deque<std::function<void()>> takeAll();
    bool isClosed() const;
    // Closed, or work waiting: the loop must not sleep.
    bool isReady() const;

private:
    mutable std::mutex mutex_; // guards the two below
    std::deque<std::function<void()>> items_;
    bool closed_ = false;
};

} // namespace lumivale::timers
