// Where log records go. Implementations: JournalLogSink, StderrLogSink, CapturingLogSink (tests).
// A sink never throws: a log line that cannot be written is lost, never a crash.
#pragma once

#include "Platform/SystemLog/LogRecord.h"

namespace lumivale {

class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void write(const LogRecord& record) noexcept = 0;
};

} // namespace lumivale
