#include "Platform/SystemLog/JournalLogSink.h"

#include <sys/uio.h>
#include <systemd/sd-journal.h>

namespace lumivale {

JournalLogSink::JournalLogSink(std::shared_ptr<LogSink> fallback) : fallback_(std::move(fallback)) {}

std::vector<std::string> JournalLogSink::fields(const LogRecord& record) {
    return {
        "MESSAGE=" + record.message,
        "PRIORITY=" + std::to_string(syslogPriority(record.level)),
        "SUBSYSTEM=" + record.subsystem,
        "CATEGORY=" + record.category,
    };
}

void JournalLogSink::write(const LogRecord& record) noexcept {
    try {
        // Fields go as iovecs, never through a printf format, so a message may hold any text.
        auto entries = fields(record);
        std::vector<iovec> vectors;
        vectors.reserve(entries.size());
        for (auto& entry : entries) vectors.push_back(iovec{entry.data(), entry.size()});
        if (sd_journal_sendv(vectors.data(), static_cast<int>(vectors.size())) >= 0) return;
    } catch (...) {
    }
    if (fallback_) fallback_->write(record);
}

} // namespace lumivale
