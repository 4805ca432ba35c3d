// A logger of the system log for one subsystem and category, with fmt-style messages checked at
// compile time. Arguments are written as given unless wrapped in privateValue():
//     log.notice("Lease acquired by {}@{} (reason {})", clientID, owner, privateValue(reason));
#pragma once

#include "Platform/SystemLog/LogSink.h"
#include "Platform/SystemLog/PrivateValue.h"

#include <fmt/format.h>

#include <memory>
#include <string>

namespace lumivale {

class Logger {
public:
    // Without a sink: the journal under systemd, standard error otherwise (systemLogSink()).
    Logger(std::string subsystem, std::string category, std::shared_ptr<LogSink> sink = nullptr);

    const std::string& subsystem() const { return subsystem_; }
    const std::string& category() const { return category_; }

    template <class... Args> void debug(fmt::format_string<Args...> format, const Args&... args) const {
        write(LogLevel::debug, format, fmt::make_format_args(args...));
    }
    template <class... Args> void info(fmt::format_string<Args...> format, const Args&... args) const {
        write(LogLevel::info, format, fmt::make_format_args(args...));
    }
    // The default level.
    template <class... Args> void notice(fmt::format_string<Args...> format, const Args&... args) const {
        write(LogLevel::notice, format, fmt::make_format_args(args...));
    }
    template <class... Args> void error(fmt::format_string<Args...> format, const Args&... args) const {
        write(LogLevel::error, format, fmt::make_format_args(args...));
    }
    template <class... Args> void fault(fmt::format_string<Args...> format, const Args&... args) const {
        write(LogLevel::fault, format, fmt::make_format_args(args...));
    }

private:
    void write(LogLevel level, fmt::string_view format, fmt::format_args args) const noexcept;

    std::string subsystem_;
    std::string category_;
    std::shared_ptr<LogSink> sink_;
};

} // namespace lumivale
