// The process tree as the forwarder of a URL recorded it, checked against what still runs. The
// forwarder has usually exited by the time the running instance reads its datagram, and its
// launchers may have followed, so the parent links come from its record. The record is only the
// word of a process of this user, so it is weighed:
// - it must begin with the process that sent the datagram (the kernel names it) and be ordered
//   in time (a parent starts no later than its child); a recorded process that still runs (same
//   ID, same start) must have the recorded parent when that one still runs too, and when the
//   recorded parent has exited, its live parent must be init or a running process recorded further
//   up (the one that adopted it). A record that fails a check is not used: the sender is
//   unidentified.
// - a recorded process that still runs is read live (a name or executable it no longer has because
//   it exited meanwhile is the recorded one); one that has exited (or whose ID now names another
//   process) keeps only its recorded name and executable and counts as gone, so it can be looked
//   past as a launcher, or judged as an exited sender, never as a running one.
// - past the record's end, or for processes it does not hold, everything is read live.
#pragma once

#include "LumivaleApp/URLIntake/ForwardedURL.h"
#include "Platform/ProcessInspection/ProcessInspector.h"

#include <cstddef>
#include <optional>

namespace lumivale::app {

class ForwardedAncestry final : public process::ProcessInspector {
public:
    ForwardedAncestry(const ForwardedURL& forwarded, std::optional<pid_t> sender,
                      const process::ProcessInspector& live);

    // The forwarder, where the sender search starts; absent when the record is not usable.
    std::optional<pid_t> forwarder() const { return forwarder_; }

    bool isAlive(pid_t pid) const override;
    std::optional<std::string> executablePath(pid_t pid) const override;
    std::optional<std::string> name(pid_t pid) const override;
    std::optional<std::vector<std::string>> arguments(pid_t pid) const override;
    process::Liveness liveness(pid_t pid) const override;
    std::optional<pid_t> parentID(pid_t pid) const override;
    std::optional<std::string> controlGroups(pid_t pid) const override;
    std::optional<std::uint64_t> startTime(pid_t pid) const override;
    std::vector<pid_t> processIDs() const override { return live_.processIDs(); }

private:
    const RecordedProcess* find(pid_t pid) const;
    // Whether the recorded process still runs (the ID names a process of the same start); asked
    // anew at every reading, as processes exit while they are read.
    bool runs(const RecordedProcess& process) const;
    // The recorded process of that ID when it no longer runs; null for one that runs or is not
    // recorded.
    const RecordedProcess* exited(pid_t pid) const;
    // Whether `liveParent` may have adopted the recorded process whose parent, the record's entry
    // `exitedParent`, has exited.
    bool adoptedBy(pid_t liveParent, std::size_t exitedParent) const;

    std::vector<RecordedProcess> chain_;
    std::optional<pid_t> forwarder_;
    const process::ProcessInspector& live_;
};

} // namespace lumivale::app
