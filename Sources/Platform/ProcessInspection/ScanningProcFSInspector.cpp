#include "Platform/ProcessInspection/ScanningProcFSInspector.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

namespace lumivale::process {

namespace {

std::optional<pid_t> parsePID(const char* text) {
    pid_t pid = 0;
    const char* end = text + std::strlen(text);
    const auto [stop, error] = std::from_chars(text, end, pid);
    if (error != std::errc() || stop != end || pid <= 0) return std::nullopt;
    return pid;
}

} // namespace

std::size_t ScanningProcFSInspector::defaultKeptOpen() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 4096;
    return std::min<std::size_t>(4096, static_cast<std::size_t>(limit.rlim_cur / 4));
}

ScanningProcFSInspector::ScanningProcFSInspector(const std::filesystem::path& root, std::size_t keptOpen)
    : plain_(root), root_(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)), keptOpen_(keptOpen) {}

std::size_t ScanningProcFSInspector::keptOpenCount() const {
    std::lock_guard lock(mutex_);
    return openCount_;
}

std::vector<pid_t> ScanningProcFSInspector::processIDs() const {
    std::vector<std::pair<pid_t, ino_t>> listed;
    if (root_) {
        // A descriptor of its own for each listing: the directory offset is not shared.
        const int listing = ::openat(root_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (listing >= 0) {
            const std::unique_ptr<DIR, int (*)(DIR*)> folder(::fdopendir(listing), ::closedir);
            if (!folder) ::close(listing);
            else
                while (const dirent* item = ::readdir(folder.get()))
                    if (const auto pid = parsePID(item->d_name)) listed.emplace_back(*pid, item->d_ino);
        }
    }
    std::vector<pid_t> pids;
    pids.reserve(listed.size());
    std::lock_guard lock(mutex_);
    ++scan_;
    for (const auto& [pid, folder] : listed) {
        pids.push_back(pid);
        Kept& kept = kept_[pid];
        if (kept.folder != folder) {
            // A new process under a used identifier (or a first sight): nothing known carries over.
            if (kept.comm) --openCount_;
            kept = Kept{.folder = folder};
        }
        kept.listedInScan = scan_;
    }
    for (auto entry = kept_.begin(); entry != kept_.end();) {
        if (entry->second.listedInScan == scan_) {
            ++entry;
            continue;
        }
        if (entry->second.comm) --openCount_;
        entry = kept_.erase(entry);
    }
    return pids;
}

ScanningProcFSInspector::Kept* ScanningProcFSInspector::refresh(pid_t pid) const {
    const auto found = kept_.find(pid);
    if (found == kept_.end()) return nullptr; // not listed by this scan: read the plain way
    Kept& kept = found->second;
    if (kept.readInScan == scan_) return &kept;
    if (!kept.comm && openCount_ < keptOpen_ && root_) {
        char name[32];
        std::snprintf(name, sizeof name, "%d/comm", static_cast<int>(pid));
        kept.comm = UniqueFd(::openat(root_.get(), name, O_RDONLY | O_CLOEXEC | O_NOCTTY));
        if (kept.comm) ++openCount_;
    }
    if (!kept.comm) return nullptr;
    // A comm is at most 15 bytes and a line break. The descriptor stays bound to the process it was
    // opened for: once that process is gone, reading fails (ESRCH) instead of reading another's.
    char buffer[256];
    const ssize_t count = ::pread(kept.comm.get(), buffer, sizeof buffer, 0);
    struct stat status {};
    if (count < 0 || ::fstat(kept.comm.get(), &status) != 0) {
        --openCount_;
        kept = Kept{.folder = kept.folder, .listedInScan = kept.listedInScan};
        return nullptr;
    }
    std::string_view bytes(buffer, static_cast<std::size_t>(count));
    if (!bytes.empty() && bytes.back() == '\n') bytes.remove_suffix(1);
    std::optional<std::string> name = replacingInvalidUTF8(bytes);
    // An exec changes the name; a change of user the owner: the executable may then be readable.
    if (name != kept.name || status.st_uid != kept.owner) kept.executableUnreadable = false;
    kept.name = std::move(name);
    kept.owner = status.st_uid;
    kept.readInScan = scan_;
    return &kept;
}

std::optional<std::string> ScanningProcFSInspector::executablePath(pid_t pid) const {
    std::lock_guard lock(mutex_);
    Kept* kept = refresh(pid);
    if (!kept) return plain_.executablePath(pid);
    if (kept->executableUnreadable) return std::nullopt;
    errno = 0;
    auto path = plain_.executablePath(pid);
    // Refused (another user's process) or without one (a kernel thread, a zombie): so it stays
    // while the process keeps its owner and its name.
    if (!path && (errno == EACCES || errno == EPERM || errno == ENOENT)) kept->executableUnreadable = true;
    return path;
}

std::optional<std::string> ScanningProcFSInspector::name(pid_t pid) const {
    std::lock_guard lock(mutex_);
    if (const Kept* kept = refresh(pid)) return kept->name;
    return plain_.name(pid);
}

} // namespace lumivale::process
