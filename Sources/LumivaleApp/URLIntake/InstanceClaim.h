// One application per user session. A start finds out whether an instance already runs by posting
// to the session channel: a URL it was started with goes there (with this process's ancestry,
// recorded before anything else) and this start ends; a start without a URL asks the running
// instance to show itself and ends. With nobody listening this start becomes the application and
// takes the channel's receiving socket. A start that can neither reach an instance nor take the
// channel fails: one instance per session holds even when the channel folder is unusable.
#pragma once

#include "LumivaleApp/Shell/LaunchArguments.h"
#include "LumivaleApp/URLIntake/ForwardedURL.h"
#include "Platform/DistributedNotifications/DatagramNotificationCenter.h"

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace lumivale::app {

struct InstanceClaim {
    enum class Outcome {
        forwarded,   // a running instance took the URL or the request to show itself
        application, // this process is the application
        failed,      // an instance runs but did not take the URL (its queue is full), or the channel
                     // folder cannot be used, so whether one runs is unknown (`problem` says why)
    };

    Outcome outcome;
    // Only for `application`: the channel's receiver, absent when the session has no runtime folder
    // (then `problem` says so).
    std::unique_ptr<notifications::DatagramNotificationCenter> channel;
    std::string problem;
    // Only for `application`: the URL it was started with and who started it.
    std::optional<ForwardedURL> url;

    static InstanceClaim claim(const LaunchArguments& arguments, const std::optional<std::filesystem::path>& folder,
                               pid_t self, const std::filesystem::path& procRoot = "/proc");
};

} // namespace lumivale::app
