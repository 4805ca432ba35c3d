#include "Platform/SystemLog/StderrLogSink.h"

#include <unistd.h>

#include <cerrno>

namespace lumivale {

namespace {
void appendEscaped(std::string& out, const std::string& text) {
    static constexpr char hex[] = "0123456789abcdef";
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\\') out += "\\\\";
        else if (byte < 0x20 || byte == 0x7f) {
            out += "\\x";
            out += hex[byte >> 4];
            out += hex[byte & 0xf];
        } else {
            out += c;
        }
    }
}
} // namespace

StderrLogSink::StderrLogSink(LogLevel minimumLevel, int fd) : minimumLevel_(minimumLevel), fd_(fd) {}

std::string StderrLogSink::line(const LogRecord& record) {
    std::string text{rawValue(record.level)};
    text += ' ';
    appendEscaped(text, record.subsystem);
    text += '[';
    appendEscaped(text, record.category);
    text += "]: ";
    appendEscaped(text, record.message);
    text += '\n';
    return text;
}

void StderrLogSink::write(const LogRecord& record) noexcept {
    if (record.level < minimumLevel_) return;
    try {
        const std::string text = line(record);
        // One write per line keeps lines of concurrent writers apart.
        std::size_t offset = 0;
        while (offset < text.size()) {
            ssize_t n = ::write(fd_, text.data() + offset, text.size() - offset);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            offset += static_cast<std::size_t>(n);
        }
    } catch (...) {
    }
}

} // namespace lumivale
