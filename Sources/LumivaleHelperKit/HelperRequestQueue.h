// The clients' requests on their way to the main loop, served fairly between users. Each request
// takes one turn of the main loop's posted work, and each turn serves the oldest request of the next
// user in turn (by uid), not the oldest request of all. However many requests one user keeps queued
// (status requests, each a power reading, or the lease requests of a thousand connections, each
// within its rate limit), another user's request waits behind at most one request of each other
// user. A user's own requests keep their order.
//
// Any thread may post; the work runs on the main loop's thread. Copies share one queue.
#pragma once

#include "Platform/Timers/EventLoop.h"

#include <sys/types.h>

#include <functional>
#include <memory>

namespace lumivale {

class HelperRequestQueue {
public:
    // `mainLoop` must outlive every copy of the queue.
    explicit HelperRequestQueue(timers::EventLoop& mainLoop);

    // Queues `work` behind `user`'s earlier requests.
    void post(uid_t user, std::function<void()> work) const;

private:
    struct Queues;
    std::shared_ptr<Queues> queues_;
};

} // namespace lumivale
