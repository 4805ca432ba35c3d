#include "LumivaleAppKit/Activity/LiveProcessActivity.h"

#include "LumivaleXPC/LumivaleBuildConfig.h"

namespace lumivale {

LiveProcessActivity::LiveProcessActivity(std::shared_ptr<LogSink> logSink)
    : logger_(LumivaleBuildConfig::bundleID(), "activity", std::move(logSink)) {}

void LiveProcessActivity::begin(const std::string& reason) {
    if (reason_) return;
    reason_ = reason;
    logger_.info("Activity begun: {}", reason);
}

void LiveProcessActivity::end() {
    if (!reason_) return;
    reason_.reset();
    logger_.info("Activity ended");
}

} // namespace lumivale
