#include "LumivaleApp/URLIntake/ForwardedAncestry.h"

namespace lumivale::app {

ForwardedAncestry::ForwardedAncestry(const ForwardedURL& forwarded, std::optional<pid_t> sender,
                                     const process::ProcessInspector& live)
    : chain_(forwarded.chain), live_(live) {
    if (chain_.empty() || !sender || chain_.front().pid != *sender) return;
    for (std::size_t i = 0; i + 1 < chain_.size(); ++i) {
        const auto& child = chain_[i];
        const auto& parent = chain_[i + 1];
        if (parent.startTime > child.startTime) return;
        if (!runs(child)) continue;
        // The kernel's word on a running process's parent always weighs against the record.
        const auto liveParent = live.parentID(child.pid);
        if (!liveParent) {
            if (runs(child)) return;
            continue; // it exited just now
        }
        if (runs(parent) ? *liveParent != parent.pid : !adoptedBy(*liveParent, i + 1)) return;
    }
    forwarder_ = *sender;
}

// A process whose parent exited belongs to init now, or to the nearest ancestor that took on
// orphans (a user's service manager), which an honest record holds further up and still running.
// Any other live parent is one the record leaves out, such as a running browser hidden behind a
// launcher that supposedly exited.
bool ForwardedAncestry::adoptedBy(pid_t liveParent, std::size_t exitedParent) const {
    if (liveParent == 1) return true;
    for (std::size_t j = exitedParent + 1; j < chain_.size(); ++j)
        if (chain_[j].pid == liveParent) return runs(chain_[j]);
    return false;
}

const RecordedProcess* ForwardedAncestry::find(pid_t pid) const {
    for (const auto& process : chain_)
        if (process.pid == pid) return &process;
    return nullptr;
}

bool ForwardedAncestry::runs(const RecordedProcess& process) const {
    return live_.startTime(process.pid) == process.startTime;
}

const RecordedProcess* ForwardedAncestry::exited(pid_t pid) const {
    const auto* process = find(pid);
    return process != nullptr && !runs(*process) ? process : nullptr;
}

bool ForwardedAncestry::isAlive(pid_t pid) const { return exited(pid) == nullptr && live_.isAlive(pid); }

// A recorded process that still runs is read live; what cannot be read because it exited just now
// is what the forwarder recorded.
std::optional<std::string> ForwardedAncestry::executablePath(pid_t pid) const {
    const auto* process = find(pid);
    auto path = process == nullptr || runs(*process) ? live_.executablePath(pid) : std::nullopt;
    return path || process == nullptr ? path : process->executablePath;
}

std::optional<std::string> ForwardedAncestry::name(pid_t pid) const {
    const auto* process = find(pid);
    auto name = process == nullptr || runs(*process) ? live_.name(pid) : std::nullopt;
    if (name || process == nullptr || process->name.empty()) return name;
    return process->name;
}

std::optional<std::vector<std::string>> ForwardedAncestry::arguments(pid_t pid) const {
    if (exited(pid) != nullptr) return std::nullopt;
    return live_.arguments(pid);
}

process::Liveness ForwardedAncestry::liveness(pid_t pid) const {
    if (exited(pid) != nullptr) return process::Liveness::gone;
    return live_.liveness(pid);
}

std::optional<pid_t> ForwardedAncestry::parentID(pid_t pid) const {
    for (std::size_t i = 0; i < chain_.size(); ++i) {
        if (chain_[i].pid != pid) continue;
        if (i + 1 < chain_.size()) return chain_[i + 1].pid;
        // The record's end: beyond a process that still runs, the live tree goes on.
        return runs(chain_[i]) ? live_.parentID(pid) : std::nullopt;
    }
    return live_.parentID(pid);
}

std::optional<std::string> ForwardedAncestry::controlGroups(pid_t pid) const {
    if (exited(pid) != nullptr) return std::nullopt;
    return live_.controlGroups(pid);
}

std::optional<std::uint64_t> ForwardedAncestry::startTime(pid_t pid) const {
    if (const auto* process = exited(pid)) return process->startTime;
    return live_.startTime(pid);
}

} // namespace lumivale::app
