// Log records as lines on standard error (or another descriptor), for programs not started by
// systemd: "notice org.lumivale.Lumivale.helper[service]: message". Control characters in a
// message are escaped so that one record is always one line.
#pragma once

#include "Platform/SystemLog/LogSink.h"

#include <string>

namespace lumivale {

class StderrLogSink final : public LogSink {
public:
    explicit StderrLogSink(LogLevel minimumLevel = LogLevel::info, int fd = 2);
    void write(const LogRecord& record) noexcept override;

    static std::string line(const LogRecord& record);

private:
    LogLevel minimumLevel_;
    int fd_;
};

} // namespace lumivale
