#include "LumivaleAppKit/SystemEvents/PowerEventFeed.h"

namespace lumivale {

PowerEventFeed::PowerEventFeed(std::unique_ptr<PowerEventSource> source, std::shared_ptr<FdWatcher> watcher)
    : source_(std::move(source)), watcher_(std::move(watcher)) {}

bool PowerEventFeed::counts(PowerEventKind kind) {
    switch (kind) {
    case PowerEventKind::didWake:
    case PowerEventKind::powerSourceChanged:
    case PowerEventKind::lidChanged:
        return true;
    case PowerEventKind::willSleep:
    case PowerEventKind::goingDown:
    case PowerEventKind::goingDownCancelled:
        return false;
    }
    return false;
}

void PowerEventFeed::start(Changed changed) {
    changed_ = std::move(changed);
    watch_ = watcher_->watch(source_->fd(), [this] {
        for (const auto& event : source_->readEvents())
            if (counts(event.kind) && changed_) changed_(event.name);
    });
}

void PowerEventFeed::stop() {
    watch_.reset();
    changed_ = nullptr;
}

} // namespace lumivale
