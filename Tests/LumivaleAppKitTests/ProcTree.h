// A fixture /proc: one folder per process with the files the scanner reads (exe as a symbolic
// link, comm with its line break, cmdline with its NUL bytes), removed when the fixture goes away.
#pragma once

#include "Support/TemporaryFolder.h"

#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace lumivale::testing {

class ProcTree {
public:
    const std::filesystem::path& root() const { return folder_.path(); }

    // An absent exe is one the reader may not follow (another user's process, a kernel thread).
    void process(pid_t pid, std::optional<std::string> exe, const std::string& comm,
                 const std::vector<std::string>& argv) const {
        std::string cmdline;
        for (const auto& argument : argv) cmdline += argument + std::string(1, '\0');
        processWithCmdline(pid, std::move(exe), comm, cmdline);
    }
    void processWithCmdline(pid_t pid, std::optional<std::string> exe, const std::string& comm,
                            const std::string& cmdline) const {
        const auto folder = root() / std::to_string(pid);
        std::filesystem::create_directories(folder);
        if (exe) std::filesystem::create_symlink(*exe, folder / "exe");
        std::ofstream(folder / "comm") << comm << "\n";
        std::ofstream(folder / "cmdline", std::ios::binary) << cmdline;
        std::ofstream(folder / "stat") << pid << " (" << comm << ") S 1 " << pid << "\n";
    }
    // A process folder whose files cannot be read, as hidepid=1 shows other users' processes.
    void hidden(pid_t pid) const { std::filesystem::create_directories(root() / std::to_string(pid)); }

private:
    TemporaryFolder folder_;
};

} // namespace lumivale::testing
