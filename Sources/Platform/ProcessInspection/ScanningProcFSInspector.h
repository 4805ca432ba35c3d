// The Linux process inspector for a scan of every process that repeats every few seconds (the
// watched-process scan). Between scans it keeps each process's comm open, so a short name costs
// one pread() instead of open, read and close; and it asks for the executable of a process whose
// link it could not follow (another user's process, a kernel thread, a zombie) only again when that
// process's owner or short name has changed, which an exec or a change of user does. A process is
// known by its identifier together with the inode of its /proc folder, so an identifier used again
// by a new process is a new process. Every other reading is ProcFSInspector's.
//
// A scan is processIDs() followed by readings of the listed processes; the listing lets go of the
// descriptors of processes that are gone. At most `keptOpen` descriptors are kept (by default a
// quarter of the soft descriptor limit, and no more than 4096); processes beyond that are read the
// plain way. Thread-safe, but meant for one scanning thread: the cache is behind one lock.
#pragma once

#include "Platform/FileDescriptor/UniqueFd.h"
#include "Platform/ProcessInspection/ProcFSInspector.h"

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <unordered_map>

namespace lumivale::process {

class ScanningProcFSInspector final : public ProcessInspector {
public:
    static std::size_t defaultKeptOpen();

    explicit ScanningProcFSInspector(const std::filesystem::path& root = "/proc",
                                     std::size_t keptOpen = defaultKeptOpen());

    bool isAlive(pid_t pid) const override { return plain_.isAlive(pid); }
    std::optional<std::string> executablePath(pid_t pid) const override;
    std::optional<std::string> name(pid_t pid) const override;
    std::optional<std::vector<std::string>> arguments(pid_t pid) const override { return plain_.arguments(pid); }
    Liveness liveness(pid_t pid) const override { return plain_.liveness(pid); }
    std::optional<pid_t> parentID(pid_t pid) const override { return plain_.parentID(pid); }
    std::optional<std::string> controlGroups(pid_t pid) const override { return plain_.controlGroups(pid); }
    std::optional<std::uint64_t> startTime(pid_t pid) const override { return plain_.startTime(pid); }
    std::vector<pid_t> processIDs() const override;

    std::size_t keptOpenCount() const;

private:
    struct Kept {
        ino_t folder = 0; // the inode of /proc/<pid>, which a new process gets anew
        UniqueFd comm;    // absent when the budget was spent
        std::uint64_t listedInScan = 0;
        std::uint64_t readInScan = 0;
        std::optional<std::string> name;
        uid_t owner = 0;
        bool executableUnreadable = false; // its link could not be followed for this owner and name
    };

    // With the lock held: the process's entry, its name and owner read once in this scan.
    Kept* refresh(pid_t pid) const;

    ProcFSInspector plain_;
    UniqueFd root_;
    std::size_t keptOpen_;
    mutable std::mutex mutex_;
    mutable std::unordered_map<pid_t, Kept> kept_;
    mutable std::size_t openCount_ = 0;
    mutable std::uint64_t scan_ = 0;
};

} // namespace lumivale::process
