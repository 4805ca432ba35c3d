// Log records sent to the systemd journal with their subsystem and category as the fields
// SUBSYSTEM and CATEGORY, so that `journalctl SUBSYSTEM=... CATEGORY=...` selects them. When the
// journal cannot be reached the record goes to the fallback sink. libsystemd is loaded with the
// first record, not when the program starts: a short-lived program that logs nothing (the
// command-line tool on its usual paths) never pays for loading it and the libraries it brings.
#pragma once

#include "Platform/SystemLog/LogSink.h"

#include <memory>
#include <string>
#include <vector>

namespace lumivale {

class JournalLogSink final : public LogSink {
public:
    explicit JournalLogSink(std::shared_ptr<LogSink> fallback);
    void write(const LogRecord& record) noexcept override;

    // "MESSAGE=...", "PRIORITY=5", "SUBSYSTEM=...", "CATEGORY=...".
    static std::vector<std::string> fields(const LogRecord& record);

private:
    std::shared_ptr<LogSink> fallback_;
};

} // namespace lumivale
