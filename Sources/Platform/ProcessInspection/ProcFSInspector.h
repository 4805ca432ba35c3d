// The Linux process inspector: /proc (or a fixture tree given as its root) and kill(pid, 0).
//
// Every file is opened relative to one descriptor of the root, taken at construction, so a scan
// over thousands of processes resolves no absolute path and builds no path objects. Readings of a
// process that exits, of another user's process or of one that hidepid hides come back absent.
// Thread-safe: the methods share only the root descriptor.
#pragma once

#include "Platform/FileDescriptor/UniqueFd.h"
#include "Platform/ProcessInspection/ProcessGroupInspector.h"
#include "Platform/ProcessInspection/ProcessInspector.h"

#include <filesystem>
#include <set>

namespace lumivale::process {

class ProcFSInspector final : public ProcessInspector, public ProcessGroupInspector {
public:
    // A root that cannot be opened gives an inspector that finds nothing.
    explicit ProcFSInspector(const std::filesystem::path& root = "/proc");

    bool isAlive(pid_t pid) const override; // always asks the running system
    std::optional<std::string> executablePath(pid_t pid) const override;
    std::optional<std::string> name(pid_t pid) const override;
    // At most ProcArgs::maxBytes of the argument buffer, split by ProcArgs::parse.
    std::optional<std::vector<std::string>> arguments(pid_t pid) const override;
    Liveness liveness(pid_t pid) const override;
    std::optional<pid_t> parentID(pid_t pid) const override;
    std::optional<std::string> controlGroups(pid_t pid) const override;
    std::optional<std::uint64_t> startTime(pid_t pid) const override;
    std::vector<pid_t> processIDs() const override;
    // Reads the stat of each process under the root once, and stops as soon as every group asked
    // about has shown a live member.
    std::set<pid_t> groupsWithLiveMembers(const std::set<pid_t>& groups) const override;

private:
    UniqueFd root_;
};

// Bytes as UTF-8 text with every ill-formed sequence replaced by U+FFFD.
std::string replacingInvalidUTF8(std::string_view bytes);

} // namespace lumivale::process
