// The sending side of the session channel. Posting never blocks and never fails the caller.
#pragma once

namespace lumivale::notifications {

struct Notification; // Notification.h, where notifications are coded

enum class PostOutcome {
    delivered,  // handed to a listening receiver (which may still ignore it)
    noReceiver, // nobody listens: no channel folder, no socket, or a folder this user does not own alone
    dropped,    // too large, not encodable, or the receiver's queue is full
};

class NotificationPoster {
public:
    virtual ~NotificationPoster() = default;
    virtual PostOutcome post(const Notification& notification) noexcept = 0;
};

} // namespace lumivale::notifications
