// The process tree as the forwarder of a URL saw it: the forwarder has usually exited by the time
// the running instance reads its datagram, and its launchers may have followed, so the parent
// links come from the chain the forwarder sent (forwarder → parents[0] → parents[1] …). Everything
// else about a process is read live.
#pragma once

#include "LumivaleApp/URLIntake/ForwardedURL.h"
#include "Platform/ProcessInspection/ProcessInspector.h"

namespace lumivale::app {

class ForwardedAncestry final : public process::ProcessInspector {
public:
    // The ID that stands for the forwarder itself: no process has it.
    static constexpr pid_t forwarder = -1;

    ForwardedAncestry(const ForwardedURL& forwarded, const process::ProcessInspector& live)
        : parents_(forwarded.parents), live_(live) {}

    bool isAlive(pid_t pid) const override { return pid > 0 && live_.isAlive(pid); }
    std::optional<std::string> executablePath(pid_t pid) const override {
        return pid > 0 ? live_.executablePath(pid) : std::nullopt;
    }
    std::optional<std::string> name(pid_t pid) const override { return pid > 0 ? live_.name(pid) : std::nullopt; }
    std::optional<std::vector<std::string>> arguments(pid_t pid) const override {
        return pid > 0 ? live_.arguments(pid) : std::nullopt;
    }
    process::Liveness liveness(pid_t pid) const override {
        return pid > 0 ? live_.liveness(pid) : process::Liveness::gone;
    }
    // The chain's link; past its end (or for a process not in it) nothing is known.
    std::optional<pid_t> parentID(pid_t pid) const override;
    std::optional<std::string> controlGroups(pid_t pid) const override {
        return pid > 0 ? live_.controlGroups(pid) : std::nullopt;
    }
    std::optional<std::uint64_t> startTime(pid_t pid) const override {
        return pid > 0 ? live_.startTime(pid) : std::nullopt;
    }
    std::vector<pid_t> processIDs() const override { return live_.processIDs(); }

private:
    std::vector<pid_t> parents_;
    const process::ProcessInspector& live_;
};

} // namespace lumivale::app
