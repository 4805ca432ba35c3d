#include "Platform/ProcessInspection/ProcFSInspector.h"

#include "Platform/ProcessInspection/ProcArgs.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <memory>

namespace lumivale::process {

namespace {

// "<pid>/<file>" in a fixed buffer: the relative name of one file of a process under the root.
class EntryName {
public:
    EntryName(pid_t pid, std::string_view file) {
        char* end = std::to_chars(buffer_, buffer_ + 16, pid).ptr;
        if (!file.empty()) {
            *end++ = '/';
            end = std::copy(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(std::min(file.size(), maxFile)),
                            end);
        }
        *end = '\0';
    }
    const char* c_str() const { return buffer_; }

private:
    static constexpr std::size_t maxFile = 16;
    char buffer_[16 + 1 + maxFile + 1];
};

enum class Ending { atEndOfFile, atLineBreak };

// Up to `limit` bytes of a file under `directory`; absent when it cannot be opened or read. A
// one-line file (comm) is complete with its line break, which saves the read that would only see
// the end of the file: a scan reads one of them for every process on every tick.
std::optional<std::string> readFileAt(int directory, const char* name, std::size_t limit,
                                      Ending ending = Ending::atEndOfFile) {
    const UniqueFd fd{::openat(directory, name, O_RDONLY | O_CLOEXEC | O_NOCTTY)};
    if (!fd) return std::nullopt;
    std::string bytes;
    char buffer[4096];
    while (bytes.size() < limit) {
        const ssize_t count = ::read(fd.get(), buffer, std::min(sizeof buffer, limit - bytes.size()));
        if (count > 0) {
            bytes.append(buffer, static_cast<std::size_t>(count));
            if (ending == Ending::atLineBreak && bytes.back() == '\n') break;
        } else if (count == 0) break;
        else if (errno != EINTR) return std::nullopt; // also ESRCH: the process exited meanwhile
    }
    return bytes;
}

// A process's comm is at most 15 bytes and a line break; stat is one line.
constexpr std::size_t smallFileLimit = 4096;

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

bool isPlainASCII(std::string_view bytes) {
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

} // namespace

std::string replacingInvalidUTF8(std::string_view bytes) {
    if (isPlainASCII(bytes)) return std::string(bytes);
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

ProcFSInspector::ProcFSInspector(const std::filesystem::path& root)
    : root_(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}

bool ProcFSInspector::isAlive(pid_t pid) const {
    // kill() with 0 or a negative pid addresses process groups; those are no single process.
    if (pid <= 0) return false;
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

std::optional<std::string> ProcFSInspector::executablePath(pid_t pid) const {
    if (pid <= 0 || !root_) return std::nullopt;
    char buffer[4096];
    const ssize_t length = ::readlinkat(root_.get(), EntryName(pid, "exe").c_str(), buffer, sizeof buffer);
    if (length <= 0) return std::nullopt;
    // The path is what precedes the first NUL; a result that fills the buffer may be cut short,
    // which the callers' suffix tests then reject.
    std::string_view bytes(buffer, static_cast<std::size_t>(length));
    bytes = bytes.substr(0, bytes.find('\0'));
    if (bytes.empty()) return std::nullopt;
    return replacingInvalidUTF8(bytes);
}

std::optional<std::string> ProcFSInspector::name(pid_t pid) const {
    if (pid <= 0 || !root_) return std::nullopt;
    auto bytes = readFileAt(root_.get(), EntryName(pid, "comm").c_str(), smallFileLimit, Ending::atLineBreak);
    if (!bytes) return std::nullopt;
    if (!bytes->empty() && bytes->back() == '\n') bytes->pop_back();
    return replacingInvalidUTF8(*bytes);
}

std::optional<std::vector<std::string>> ProcFSInspector::arguments(pid_t pid) const {
    if (pid <= 0 || !root_) return std::nullopt;
    const auto bytes = readFileAt(root_.get(), EntryName(pid, "cmdline").c_str(), ProcArgs::maxBytes);
    if (!bytes) return std::nullopt;
    return ProcArgs::parse(*bytes);
}

Liveness ProcFSInspector::liveness(pid_t pid) const {
    if (pid <= 0 || !root_) return Liveness::gone;
    const auto stat = readFileAt(root_.get(), EntryName(pid, "stat").c_str(), smallFileLimit);
    if (!stat) {
        struct stat status {};
        return ::fstatat(root_.get(), EntryName(pid, {}).c_str(), &status, 0) == 0 ? Liveness::unreadable
                                                                                   : Liveness::gone;
    }
    // "pid (comm) S ...": the name may itself hold ") ", so the state follows the last ')'.
    const auto close = stat->rfind(')');
    if (close == std::string::npos || close + 2 >= stat->size()) return Liveness::unreadable;
    const char state = (*stat)[close + 2];
    if (state == 'Z' || state == 'X' || state == 'x') return Liveness::zombie;
    return Liveness::running;
}

std::optional<pid_t> ProcFSInspector::parentID(pid_t pid) const {
    if (pid <= 0 || !root_) return std::nullopt;
    const auto stat = readFileAt(root_.get(), EntryName(pid, "stat").c_str(), smallFileLimit);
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
    if (pid <= 0 || !root_) return std::nullopt;
    auto bytes = readFileAt(root_.get(), EntryName(pid, "cgroup").c_str(), smallFileLimit);
    if (!bytes) return std::nullopt;
    return replacingInvalidUTF8(*bytes);
}

std::optional<std::uint64_t> ProcFSInspector::startTime(pid_t pid) const {
    if (pid <= 0 || !root_) return std::nullopt;
    const auto stat = readFileAt(root_.get(), EntryName(pid, "stat").c_str(), smallFileLimit);
    if (!stat) return std::nullopt;
    // The 22nd field; the fields after the name start with the state, the 3rd.
    const auto close = stat->rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::string_view rest(*stat);
    rest.remove_prefix(close + 1);
    constexpr int startTimeField = 22 - 3;
    for (int field = 0; field <= startTimeField; ++field) {
        const auto begin = rest.find_first_not_of(' ');
        if (begin == std::string_view::npos) return std::nullopt;
        rest.remove_prefix(begin);
        const auto end = std::min(rest.find(' '), rest.size());
        if (field == startTimeField) {
            std::uint64_t ticks = 0;
            const auto value = rest.substr(0, end);
            const auto [last, error] = std::from_chars(value.data(), value.data() + value.size(), ticks);
            if (error != std::errc() || last != value.data() + value.size()) return std::nullopt;
            return ticks;
        }
        rest.remove_prefix(end);
    }
    return std::nullopt;
}

std::vector<pid_t> ProcFSInspector::processIDs() const {
    std::vector<pid_t> pids;
    if (!root_) return pids;
    // A descriptor of its own for each listing: the directory offset must not be shared between
    // threads that list at the same time.
    const int listing = ::openat(root_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return pids;
    const std::unique_ptr<DIR, int (*)(DIR*)> folder(::fdopendir(listing), ::closedir);
    if (!folder) {
        ::close(listing);
        return pids;
    }
    while (const dirent* item = ::readdir(folder.get()))
        if (const auto pid = parsePID(item->d_name)) pids.push_back(*pid);
    return pids;
}

bool ProcFSInspector::groupHasLiveMember(pid_t group) const {
    if (group <= 0) return false;
    for (const pid_t pid : processIDs()) {
        const auto stat = readFileAt(root_.get(), EntryName(pid, "stat").c_str(), smallFileLimit);
        if (!stat) continue;
        // "pid (comm) S ppid pgrp ...", with the name ending at the last ')'.
        const auto close = stat->rfind(')');
        if (close == std::string::npos || close + 2 >= stat->size()) continue;
        const char state = (*stat)[close + 2];
        if (state == 'Z' || state == 'X' || state == 'x') continue;
        std::string_view rest(*stat);
        rest.remove_prefix(close + 2);
        // The state and the parent go before it.
        const auto afterState = rest.find(' ');
        const auto afterParent = afterState == std::string_view::npos ? afterState : rest.find(' ', afterState + 1);
        if (afterParent == std::string_view::npos) continue;
        rest.remove_prefix(afterParent + 1);
        rest = rest.substr(0, rest.find(' '));
        pid_t member = 0;
        const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), member);
        if (error == std::errc() && end == rest.data() + rest.size() && member == group) return true;
    }
    return false;
}

} // namespace lumivale::process
