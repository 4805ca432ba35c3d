#include "Platform/ProcessInspection/ProcFSInspector.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <memory>

namespace lumivale::process {

namespace {

std::optional<std::string> readSmallFile(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string bytes;
    char buffer[4096];
    bool failed = false;
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count > 0) bytes.append(buffer, static_cast<std::size_t>(count));
        else if (count == 0) break;
        else if (errno != EINTR) {
            failed = true;
            break;
        }
    }
    ::close(fd);
    if (failed) return std::nullopt;
    return bytes;
}

std::optional<pid_t> parsePID(std::string_view text) {
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), pid);
    if (error != std::errc() || end != text.data() + text.size() || pid <= 0) return std::nullopt;
    return pid;
}

// Length of the well-formed UTF-8 sequence at the start of `bytes`, or 0 when it is ill-formed.
std::size_t sequenceLength(std::string_view bytes) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else return 0;
    if (bytes.size() < length) return 0;
    if (byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    return length;
}

} // namespace

std::string replacingInvalidUTF8(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    while (!bytes.empty()) {
        const std::size_t length = sequenceLength(bytes);
        if (length == 0) {
            text += "\xEF\xBF\xBD";
            bytes.remove_prefix(1);
        } else {
            text.append(bytes.substr(0, length));
            bytes.remove_prefix(length);
        }
    }
    return text;
}

ProcFSInspector::ProcFSInspector(std::filesystem::path root) : root_(std::move(root)) {}

std::filesystem::path ProcFSInspector::entry(pid_t pid, const char* file) const {
    return root_ / std::to_string(pid) / file;
}

bool ProcFSInspector::isAlive(pid_t pid) const {
    // kill() with 0 or a negative pid addresses process groups; those are no single process.
    if (pid <= 0) return false;
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

std::optional<std::string> ProcFSInspector::executablePath(pid_t pid) const {
    if (pid <= 0) return std::nullopt;
    char buffer[4096];
    const ssize_t length = ::readlink(entry(pid, "exe").c_str(), buffer, sizeof buffer);
    if (length <= 0) return std::nullopt;
    // The path is what precedes the first NUL; a result that fills the buffer may be cut short,
    // which the callers' suffix tests then reject.
    std::string_view bytes(buffer, static_cast<std::size_t>(length));
    bytes = bytes.substr(0, bytes.find('\0'));
    if (bytes.empty()) return std::nullopt;
    return replacingInvalidUTF8(bytes);
}

std::optional<std::string> ProcFSInspector::name(pid_t pid) const {
    if (pid <= 0) return std::nullopt;
    auto bytes = readSmallFile(entry(pid, "comm"));
    if (!bytes) return std::nullopt;
    if (!bytes->empty() && bytes->back() == '\n') bytes->pop_back();
    return replacingInvalidUTF8(*bytes);
}

std::optional<std::vector<std::string>> ProcFSInspector::arguments(pid_t pid) const {
    if (pid <= 0) return std::nullopt;
    const auto bytes = readSmallFile(entry(pid, "cmdline"));
    if (!bytes) return std::nullopt;
    std::vector<std::string> arguments;
    std::string_view rest(*bytes);
    while (!rest.empty()) {
        const auto end = rest.find('\0');
        arguments.push_back(replacingInvalidUTF8(rest.substr(0, end)));
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return arguments;
}

Liveness ProcFSInspector::liveness(pid_t pid) const {
    if (pid <= 0) return Liveness::gone;
    const auto stat = readSmallFile(entry(pid, "stat"));
    if (!stat) {
        std::error_code error;
        return std::filesystem::exists(root_ / std::to_string(pid), error) ? Liveness::unreadable : Liveness::gone;
    }
    // "pid (comm) S ...": the name may itself hold ") ", so the state follows the last ')'.
    const auto close = stat->rfind(')');
    if (close == std::string::npos || close + 2 >= stat->size()) return Liveness::unreadable;
    const char state = (*stat)[close + 2];
    if (state == 'Z' || state == 'X' || state == 'x') return Liveness::zombie;
    return Liveness::running;
}

std::optional<pid_t> ProcFSInspector::parentID(pid_t pid) const {
    if (pid <= 0) return std::nullopt;
    const auto stat = readSmallFile(entry(pid, "stat"));
    if (!stat) return std::nullopt;
    // "pid (comm) S ppid ...", with the name ending at the last ')'.
    const auto close = stat->rfind(')');
    if (close == std::string::npos || close + 4 >= stat->size()) return std::nullopt;
    std::string_view rest(*stat);
    rest.remove_prefix(close + 4); // ") S "
    rest = rest.substr(0, rest.find(' '));
    pid_t parent = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), parent);
    if (error != std::errc() || end != rest.data() + rest.size() || parent < 0) return std::nullopt;
    return parent;
}

std::optional<std::string> ProcFSInspector::controlGroups(pid_t pid) const {
    if (pid <= 0) return std::nullopt;
    auto bytes = readSmallFile(entry(pid, "cgroup"));
    if (!bytes) return std::nullopt;
    return replacingInvalidUTF8(*bytes);
}

std::vector<pid_t> ProcFSInspector::processIDs() const {
    std::vector<pid_t> pids;
    const std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(root_.c_str()), ::closedir);
    if (!folder) return pids;
    while (const dirent* item = ::readdir(folder.get()))
        if (const auto pid = parsePID(item->d_name)) pids.push_back(*pid);
    return pids;
}

} // namespace lumivale::process
