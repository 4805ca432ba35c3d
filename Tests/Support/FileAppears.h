// Waiting for a file that another process makes, on the folder's change events rather than by
// looking again and again: true once `file` exists, false at the deadline.
#pragma once

#include "Platform/FileDescriptor/UniqueFd.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

namespace lumivale::testing {

inline bool fileAppears(const std::filesystem::path& file,
                        std::chrono::milliseconds deadline = std::chrono::seconds{20}) {
    const UniqueFd events(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
    if (!events || ::inotify_add_watch(events.get(), file.parent_path().c_str(), IN_CREATE | IN_MOVED_TO) < 0)
        return false;
    const auto end = std::chrono::steady_clock::now() + deadline;
    // Looked for after the watch is in place, so a file made in between is not missed.
    while (!std::filesystem::exists(file)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd ready{events.get(), POLLIN, 0};
        if (::poll(&ready, 1, static_cast<int>(left.count())) > 0) {
            alignas(inotify_event) char drained[4096];
            while (::read(events.get(), drained, sizeof drained) > 0) {
            }
        }
    }
    return true;
}

} // namespace lumivale::testing
