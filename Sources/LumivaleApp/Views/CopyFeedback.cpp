#include "LumivaleApp/Views/CopyFeedback.h"

#include <algorithm>

namespace lumivale::app {

CopyFeedback::CopyFeedback(timers::TimerService& timers, std::function<void()> changed)
    : timers_(timers), changed_(std::move(changed)) {}

CopyFeedback::~CopyFeedback() {
    for (const auto id : resets_) timers_.cancel(id);
}

void CopyFeedback::pressed() {
    set(true);
    auto id = std::make_shared<timers::TimerService::TimerID>(0);
    *id = timers_.schedule(showFor, [this, id] {
        resets_.erase(std::remove(resets_.begin(), resets_.end(), *id), resets_.end());
        set(false);
    });
    resets_.push_back(*id);
}

void CopyFeedback::set(bool value) {
    if (copied_ == value) return;
    copied_ = value;
    if (changed_) changed_();
}

} // namespace lumivale::app
