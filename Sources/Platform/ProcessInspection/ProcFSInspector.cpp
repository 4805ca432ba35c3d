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
#include <optional>
#include <string_view>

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

// Field `number` of a process's stat line as proc(5) numbers them (3: the state, 4: the parent,
// 5: the process group, 22: the start time). The name, the 2nd, may itself hold ") " and spaces, so
// the fields after it are counted from its last ')'.
std::optional<std::string_view> statField(std::string_view stat, int number) {
    const auto close = stat.rfind(')');
    if (close == std::string_view::npos || number < 3) return std::nullopt;
    std::string_view rest = stat.substr(close + 1);
    for (int field = 3;; ++field) {
        const auto begin = rest.find_first_not_of(' ');
        if (begin == std::string_view::npos) return std::nullopt;
        rest.remove_prefix(begin);
        const auto end = std::min(rest.find(' '), rest.size());
        if (field == number) return rest.substr(0, end);
        rest.remove_prefix(end);
    }
}

// A whole decimal number, nothing before or after it.
template <class Number> std::optional<Number> wholeNumber(std::optional<std::string_view> text) {
    Number value{};
    if (!text) return std::nullopt;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (error != std::errc() || end != text->data() + text->size()) return std::nullopt;
    return value;
}

// A zombie ('Z', or 'X'/'x' while it is reaped) has ended; its stat line lingers until then.
bool hasEnded(std::string_view stat) {
    const auto state = statField(stat, 3);
    return state && !state->empty() && (state->front() == 'Z' || state->front() == 'X' || state->front() == 'x');
}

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
    if (!statField(*stat, 3)) return Liveness::unreadable;
    return hasEnded(*stat) ? Liveness::zombie : Liveness::running;
}

std::optional<pid_t> ProcFSInspector::parentID(pid_t pid) const {
    if (pid <= 0 || !root_) return std::nullopt;
    const auto stat = readFileAt(root_.get(), EntryName(pid, "stat").c_str(), smallFileLimit);
    if (!stat) return std::nullopt;
    const auto parent = wholeNumber<pid_t>(statField(*stat, 4));
    if (!parent || *parent < 0) return std::nullopt;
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
    return wholeNumber<std::uint64_t>(statField(*stat, 22));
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

std::set<pid_t> ProcFSInspector::groupsWithLiveMembers(const std::set<pid_t>& groups) const {
    std::set<pid_t> live;
    // Process group IDs are positive: 0 and below address no group of their own.
    const auto asked =
        static_cast<std::size_t>(std::count_if(groups.begin(), groups.end(), [](pid_t group) { return group > 0; }));
    if (asked == 0 || !root_) return live;
    for (const pid_t pid : processIDs()) {
        const auto stat = readFileAt(root_.get(), EntryName(pid, "stat").c_str(), smallFileLimit);
        if (!stat || hasEnded(*stat)) continue;
        const auto group = wholeNumber<pid_t>(statField(*stat, 5));
        if (!group || *group <= 0 || !groups.contains(*group)) continue;
        live.insert(*group);
        if (live.size() == asked) break;
    }
    return live;
}

} // namespace lumivale::process
