#include "LumivaleHelperKit/HelperRequestQueue.h"

#include <deque>
#include <map>
#include <mutex>
#include <optional>

namespace lumivale {

struct HelperRequestQueue::Queues {
    explicit Queues(timers::EventLoop& loop) : mainLoop(loop) {}

    // The next user's oldest request, after the user served last.
    std::function<void()> takeNext() {
        const std::lock_guard lock(mutex);
        if (waiting.empty()) return nullptr;
        auto next = lastServed ? waiting.upper_bound(*lastServed) : waiting.begin();
        if (next == waiting.end()) next = waiting.begin();
        auto work = std::move(next->second.front());
        next->second.pop_front();
        lastServed = next->first;
        if (next->second.empty()) waiting.erase(next);
        return work;
    }

    timers::EventLoop& mainLoop;
    std::mutex mutex;                                           // guards the two below
    std::map<uid_t, std::deque<std::function<void()>>> waiting; // no user without a request
    std::optional<uid_t> lastServed;
};

HelperRequestQueue::HelperRequestQueue(timers::EventLoop& mainLoop) : queues_(std::make_shared<Queues>(mainLoop)) {}

void HelperRequestQueue::post(uid_t user, std::function<void()> work) const {
    {
        const std::lock_guard lock(queues_->mutex);
        queues_->waiting[user].push_back(std::move(work));
    }
    // A turn for every request, which serves whoever is next rather than this request.
    queues_->mainLoop.post([queues = queues_] {
        if (const auto next = queues->takeNext()) next();
    });
}

} // namespace lumivale
