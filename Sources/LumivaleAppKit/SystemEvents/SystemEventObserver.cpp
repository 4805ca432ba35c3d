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
    if (!*alive_) return;
    *alive_ = false;
    for (auto& feed : feeds_) feed->stop();
    if (pending_) timers_.cancel(*pending_);
    pending_.reset();
}

void SystemEventObserver::changed(const std::string& what) {
    if (!*alive_) return;
    logger_.debug("System event: {}", what);
    if (pending_) return;
    pending_ = timers_.schedule(coalescingWindow, [this, alive = alive_] {
        if (!*alive) return;
        pending_.reset();
        if (onChange_) onChange_();
    });
}

} // namespace lumivale
