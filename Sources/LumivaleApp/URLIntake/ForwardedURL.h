// A lumivale:// URL that the desktop handed to a second instance of the application, forwarded to
// the running instance over the session channel with what the forwarder saw of its ancestry, so
// that the running instance can tell who asked for it even when the forwarder and its launchers
// have exited by the time it looks. The channel's receiver accepts only datagrams of this user (the
// kernel-checked sender uid) and learns the sending process from the kernel too; what the record
// says about the processes is only the forwarder's word (ForwardedAncestry weighs it).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lumivale::notifications {
struct Notification;
} // namespace lumivale::notifications

namespace lumivale::app {

// One process as the forwarder saw it.
struct RecordedProcess {
    pid_t pid = 0;
    std::uint64_t startTime = 0; // clock ticks after boot: with the pid, this one process
    std::string name;
    std::optional<std::string> executablePath;

    static constexpr std::size_t maxNameBytes = 64;
    static constexpr std::size_t maxPathBytes = 1024;

    friend bool operator==(const RecordedProcess&, const RecordedProcess&) = default;
};

struct ForwardedURL {
    std::string url;
    // The forwarder itself, then its parent, the parent's parent and so on, nearest first; at most
    // maxChain entries. Empty when the forwarder recorded nothing (an older version).
    std::vector<RecordedProcess> chain;
    // On receipt: the process that sent it, as the kernel names it. Never sent.
    std::optional<pid_t> senderPID;

    static constexpr std::size_t maxChain = 33;

    friend bool operator==(const ForwardedURL&, const ForwardedURL&) = default;
};

// The notification names: the bundle identifier followed by ".openURL" and ".activate" (a second
// instance started without a URL asks the running one to show itself).
std::string openURLNotificationName();
std::string activateNotificationName();

notifications::Notification encodeForwardedURL(const ForwardedURL& forwarded);
// Absent unless the user info holds a command URL the channel accepts; a chain, when present, must
// be a list of at most maxChain records with distinct process IDs of at least 1, names and paths
// within their limits.
std::optional<ForwardedURL> decodeForwardedURL(const notifications::Notification& notification);

} // namespace lumivale::app
