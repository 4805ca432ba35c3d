// The Linux process inspector: /proc (or a fixture tree given as its root) and kill(pid, 0).
#pragma once

#include "Platform/ProcessInspection/ProcessInspector.h"

#include <filesystem>

namespace lumivale::process {

class ProcFSInspector final : public ProcessInspector {
public:
    explicit ProcFSInspector(std::filesystem::path root = "/proc");

    bool isAlive(pid_t pid) const override; // always asks the running system
    std::optional<std::string> executablePath(pid_t pid) const override;
    std::optional<std::string> name(pid_t pid) const override;
    std::optional<std::vector<std::string>> arguments(pid_t pid) const override;
    Liveness liveness(pid_t pid) const override;
    std::optional<pid_t> parentID(pid_t pid) const override;
    std::optional<std::string> controlGroups(pid_t pid) const override;
    std::vector<pid_t> processIDs() const override;

private:
    std::filesystem::path entry(pid_t pid, const char* file) const;
    std::filesystem::path root_;
};

// Bytes as UTF-8 text with every ill-formed sequence replaced by U+FFFD.
std::string replacingInvalidUTF8(std::string_view bytes);

} // namespace lumivale::process
