// Test double of the process inspector: a table of processes set up by the test.
#pragma once

#include "Platform/ProcessInspection/ProcessInspector.h"

#include <map>

namespace lumivale::process {

class FakeProcessInspector final : public ProcessInspector {
public:
    struct Process {
        std::optional<std::string> executablePath;
        std::string name;
        std::vector<std::string> arguments;
        Liveness liveness = Liveness::running;
        bool otherUser = false; // alive, but the null signal would be refused for lack of permission
        std::optional<pid_t> parent = 0;
        std::optional<std::string> controlGroups;
        std::optional<std::uint64_t> startTime = 0;
    };

    bool isAlive(pid_t pid) const override { return processes.contains(pid); }
    std::optional<std::string> executablePath(pid_t pid) const override {
        const auto found = processes.find(pid);
        if (found == processes.end() || found->second.otherUser) return std::nullopt;
        return found->second.executablePath;
    }
    std::optional<std::string> name(pid_t pid) const override {
        const auto found = processes.find(pid);
        if (found == processes.end()) return std::nullopt;
        return found->second.name;
    }
    std::optional<std::vector<std::string>> arguments(pid_t pid) const override {
        const auto found = processes.find(pid);
        if (found == processes.end()) return std::nullopt;
        return found->second.arguments;
    }
    Liveness liveness(pid_t pid) const override {
        const auto found = processes.find(pid);
        return found == processes.end() ? Liveness::gone : found->second.liveness;
    }
    std::optional<pid_t> parentID(pid_t pid) const override {
        const auto found = processes.find(pid);
        if (found == processes.end()) return std::nullopt;
        return found->second.parent;
    }
    std::optional<std::string> controlGroups(pid_t pid) const override {
        const auto found = processes.find(pid);
        if (found == processes.end()) return std::nullopt;
        return found->second.controlGroups;
    }
    std::optional<std::uint64_t> startTime(pid_t pid) const override {
        const auto found = processes.find(pid);
        if (found == processes.end()) return std::nullopt;
        return found->second.startTime;
    }
    std::vector<pid_t> processIDs() const override {
        std::vector<pid_t> pids;
        for (const auto& [pid, process] : processes) pids.push_back(pid);
        return pids;
    }

    std::map<pid_t, Process> processes;
};

} // namespace lumivale::process
