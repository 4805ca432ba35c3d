// A sink for tests: keeps every record in memory.
#pragma once

#include "Platform/SystemLog/LogSink.h"

#include <mutex>
#include <vector>

namespace lumivale {

class CapturingLogSink final : public LogSink {
public:
    void write(const LogRecord& record) noexcept override {
        try {
            std::lock_guard lock{mutex_};
            records_.push_back(record);
        } catch (...) {
        }
    }
    std::vector<LogRecord> records() const {
        std::lock_guard lock{mutex_};
        return records_;
    }
    std::vector<std::string> messages() const {
        std::lock_guard lock{mutex_};
        std::vector<std::string> texts;
        for (const auto& record : records_) texts.push_back(record.message);
        return texts;
    }
    void clear() {
        std::lock_guard lock{mutex_};
        records_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<LogRecord> records_;
};

} // namespace lumivale
