#include "LumivaleAppKit/SystemEvents/SystemEventObserver.h"

#include "LumivaleXPC/LumivaleBuildConfig.h"

namespace lumivale {

SystemEventObserver::SystemEventObserver(timers::TimerService& timers,
                                         std::vector<std::unique_ptr<SystemEventFeed>> feeds,
                                         std::function<void()> onChange, std::shared_ptr<LogSink> logSink)
    : timers_(timers), feeds_(std::move(feeds)), onChange_(std::move(onChange)),
      logger_(LumivaleBuildConfig::bundleID(), "events", std::move(logSink)) {
    for (auto& feed : feeds_) feed->start([this](const std::string& what) { changed(what); });
}

SystemEventObserver::~SystemEventObserver() { invalidate(); }

void SystemEventObserver::invalidate() {
    if (invalidated_) return;
    invalidated_ = true;
    for (auto& feed : feeds_) feed->stop();
    pending_.cancel();
}

void SystemEventObserver::changed(const std::string& what) {
    if (invalidated_) return;
    logger_.debug("System event: {}", what);
    if (pending_.isScheduled()) return;
    pending_ = timers::ScheduledTimer(timers_, coalescingWindow, [this] {
        pending_ = {};
        if (onChange_) onChange_();
    });
}

} // namespace lumivale
