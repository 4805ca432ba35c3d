// The activity the controller declares while a session is active or a lease is held. Linux does
// not throttle the timers of a process in the background, so there is nothing to ask the system
// for: the activity is its begun/ended state and a line in the log at each change.
#pragma once

#include "LumivaleController/Ports/ProcessActivity.h"
#include "Platform/SystemLog/Logger.h"

#include <memory>
#include <optional>
#include <string>

namespace lumivale {

class LiveProcessActivity final : public ProcessActivity {
public:
    explicit LiveProcessActivity(std::shared_ptr<LogSink> logSink = nullptr);

    // One activity at a time: while one is held, a second begin changes nothing (not even the reason).
    void begin(const std::string& reason) override;
    // Without a held activity, nothing happens.
    void end() override;

    bool isHolding() const { return reason_.has_value(); }
    // The reason of the held activity.
    const std::optional<std::string>& reason() const { return reason_; }

private:
    Logger logger_;
    std::optional<std::string> reason_;
};

} // namespace lumivale
