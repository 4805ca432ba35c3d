// What the system can tell about other processes: whether one exists, its executable, its short
// name, its arguments and its run state.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lumivale::process {

enum class Liveness {
    gone,       // no such process
    zombie,     // exited, not yet collected by its parent
    unreadable, // exists, but its state could not be read
    running,
};

class ProcessInspector {
public:
    virtual ~ProcessInspector() = default;

    // The null signal reaches the process, or is refused only for lack of permission (the process
    // exists but belongs to another user).
    virtual bool isAlive(pid_t pid) const = 0;
    // The path of the process's executable, invalid UTF-8 replaced; absent when it cannot be read
    // (another user's process, a kernel thread) or is empty.
    virtual std::optional<std::string> executablePath(pid_t pid) const = 0;
    // The kernel's short name of the process (at most 15 bytes).
    virtual std::optional<std::string> name(pid_t pid) const = 0;
    virtual std::optional<std::vector<std::string>> arguments(pid_t pid) const = 0;
    virtual Liveness liveness(pid_t pid) const = 0;
    // The parent's process ID; absent when the process's state cannot be read. 0 for a process
    // without a parent in this PID namespace.
    virtual std::optional<pid_t> parentID(pid_t pid) const = 0;
    // The process's control-group membership, as the kernel lists it (one
    // "<hierarchy>:<controllers>:<path>" line per hierarchy).
    virtual std::optional<std::string> controlGroups(pid_t pid) const = 0;
    // When the process started, in clock ticks after boot: with the process ID it names one process
    // for the life of the system, since a reused ID comes with a later start.
    virtual std::optional<std::uint64_t> startTime(pid_t pid) const = 0;
    virtual std::vector<pid_t> processIDs() const = 0;
};

} // namespace lumivale::process
