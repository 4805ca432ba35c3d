#include "LumivaleAppKit/SystemEvents/PowerEventFeed.h"

namespace lumivale {

PowerEventFeed::PowerEventFeed(std::unique_ptr<PowerEventSource> source, timers::EventLoop& loop)
    : source_(std::move(source)), loop_(loop) {}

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
    source_->start(loop_, [this](const PowerEvent& event) {
        if (counts(event.kind) && changed_) changed_(event.name);
    });
}

void PowerEventFeed::stop() {
    source_->stop();
    changed_ = nullptr;
}

} // namespace lumivale
