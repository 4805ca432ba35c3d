// The desktop's notification server as the notifier needs it: one asynchronous Notify call
// (org.freedesktop.Notifications). Implemented over the session bus by the application and by a
// recording double in tests.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace lumivale {

struct DesktopNotificationRequest {
    std::string appName;
    std::uint32_t replacesID = 0; // the server's id of the notification to replace; 0: a new one
    std::string summary;
    std::string body;
    std::string desktopEntry; // the application's desktop entry name, for the server's icon and grouping
    std::string soundName;    // a name of the freedesktop sound theme

    friend bool operator==(const DesktopNotificationRequest&, const DesktopNotificationRequest&) = default;
};

class DesktopNotificationBus {
public:
    using Reply = std::function<void(std::optional<std::uint32_t> serverID)>;

    virtual ~DesktopNotificationBus() = default;

    // Sends the request without waiting for the server. Gives false, and never calls `reply`, when
    // there is no bus to send on. Otherwise `reply` runs later on the caller's thread, once, with
    // the server's id, or with nothing when the call failed (no server, an error, a time-out).
    virtual bool send(const DesktopNotificationRequest& request, Reply reply) = 0;
};

} // namespace lumivale
