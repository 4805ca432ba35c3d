// The Linux poster: one datagram per notification to the receiver's socket in the channel folder.
// It never blocks: with no receiver, or a receiver whose queue is full, the notification is dropped.
#pragma once

#include "Platform/DistributedNotifications/NotificationPoster.h"

#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

namespace lumivale::notifications {

class DatagramPoster final : public NotificationPoster {
public:
    // `folder` is the channel folder (absent: no channel); it must be private to `owner`, or nothing is sent.
    explicit DatagramPoster(std::optional<std::filesystem::path> folder, uid_t owner = ::geteuid());

    PostOutcome post(const Notification& notification) noexcept override;

private:
    std::optional<std::filesystem::path> folder_;
    uid_t owner_;
};

} // namespace lumivale::notifications
