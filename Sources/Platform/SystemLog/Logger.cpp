#include "Platform/SystemLog/Logger.h"

#include "Platform/SystemLog/SystemLogSink.h"

namespace lumivale {

Logger::Logger(std::string subsystem, std::string category, std::shared_ptr<LogSink> sink)
    : subsystem_(std::move(subsystem)), category_(std::move(category)),
      sink_(sink ? std::move(sink) : systemLogSink()) {}

void Logger::write(LogLevel level, fmt::string_view format, fmt::format_args args) const noexcept {
    try {
        sink_->write(LogRecord{level, subsystem_, category_, fmt::vformat(format, args)});
    } catch (...) {
        // Out of memory while formatting: the line is lost, the caller goes on.
    }
}

} // namespace lumivale
