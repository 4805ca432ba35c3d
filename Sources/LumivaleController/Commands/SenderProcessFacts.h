// What could be learned about the process that sent a command URL.
#pragma once

#include "Platform/ProcessInspection/ProcessInspector.h"

#include <optional>
#include <string>

namespace lumivale {

struct SenderProcessFacts {
    using Liveness = process::Liveness; // gone, zombie, unreadable, running

    // Present when the process is a desktop application: the process its launcher started in the
    // application's systemd scope or service, any process of a web browser's scope, or a process
    // that runs a web browser's program.
    struct App {
        std::optional<std::string> bundleID; // the desktop application ID ("org.mozilla.firefox")
        std::optional<std::string> name;     // the desktop entry's name
        bool handlesWeb = false;             // its desktop entry opens http or https links
        friend bool operator==(const App&, const App&) = default;
    };

    Liveness liveness = Liveness::unreadable;
    std::optional<App> app;
    std::optional<std::string> processName;
    std::optional<std::string> executablePath;

    friend bool operator==(const SenderProcessFacts&, const SenderProcessFacts&) = default;
};

} // namespace lumivale
