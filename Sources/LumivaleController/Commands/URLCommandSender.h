// Who sent a command URL, as the confirmation policy judges it.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace lumivale {

struct URLCommandSender {
    std::optional<pid_t> pid;
    std::optional<std::string> bundleID;
    std::optional<std::string> name;
    bool handlesWeb = false;  // the sending application opens web links
    bool exited = false;      // the process no longer runs, or its state cannot be read
    bool trustedTool = false; // the process is one of the trusted tools

    friend bool operator==(const URLCommandSender&, const URLCommandSender&) = default;
};

} // namespace lumivale
