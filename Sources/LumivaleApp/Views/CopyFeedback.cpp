#include "LumivaleApp/Views/CopyFeedback.h"

namespace lumivale::app {

CopyFeedback::CopyFeedback(timers::TimerService& timers, std::function<void()> changed)
    : timers_(timers), changed_(std::move(changed)) {}

void CopyFeedback::pressed() {
    set(true);
    const auto reset = nextReset_++;
    resets_.emplace(reset, timers::ScheduledTimer(timers_, showFor, [this, reset] {
                        resets_.erase(reset);
                        set(false);
                    }));
}

void CopyFeedback::set(bool value) {
    if (copied_ == value) return;
    copied_ = value;
    if (changed_) changed_();
}

} // namespace lumivale::app
