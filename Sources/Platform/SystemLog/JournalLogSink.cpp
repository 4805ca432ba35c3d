#include "Platform/SystemLog/JournalLogSink.h"

#include <dlfcn.h>
#include <sys/uio.h>

namespace lumivale {

namespace {

using SendV = int (*)(const struct iovec* fields, int count);

// sd_journal_sendv of libsystemd, loaded once; null when the library or the function is missing.
SendV journalSendV() {
    static const SendV function = [] {
        void* library = ::dlopen("libsystemd.so.0", RTLD_NOW | RTLD_LOCAL);
        return library ? reinterpret_cast<SendV>(::dlsym(library, "sd_journal_sendv")) : nullptr;
    }();
    return function;
}

} // namespace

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
        if (const SendV send = journalSendV(); send && send(vectors.data(), static_cast<int>(vectors.size())) >= 0)
            return;
    } catch (...) {
    }
    if (fallback_) fallback_->write(record);
}

} // namespace lumivale
