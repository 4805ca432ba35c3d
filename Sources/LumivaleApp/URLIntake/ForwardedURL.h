// A lumivale:// URL that the desktop handed to a second instance of the application, forwarded to
// the running instance over the session channel with the forwarding process's ancestry, so that
// the running instance can tell who asked for it. The channel's receiver accepts only datagrams of
// this user (the kernel-checked sender uid), like everything else on that channel.
#pragma once

#include "Platform/DistributedNotifications/Notification.h"

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace lumivale::app {

struct ForwardedURL {
    std::string url;
    // The forwarder's parent, its parent, and so on, nearest first; at most maxParents entries.
    std::vector<pid_t> parents;

    static constexpr std::size_t maxParents = 32;

    friend bool operator==(const ForwardedURL&, const ForwardedURL&) = default;
};

// The notification names: the bundle identifier followed by ".openURL" and ".activate" (a second
// instance started without a URL asks the running one to show itself).
std::string openURLNotificationName();
std::string activateNotificationName();

notifications::Notification encodeForwardedURL(const ForwardedURL& forwarded);
// Absent unless the user info holds a command URL the channel accepts and a list of at most
// maxParents process IDs, each at least 1.
std::optional<ForwardedURL> decodeForwardedURL(const notifications::Notification& notification);

} // namespace lumivale::app
