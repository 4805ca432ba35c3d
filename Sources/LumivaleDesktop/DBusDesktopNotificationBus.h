// The notification server org.freedesktop.Notifications on a D-Bus connection (the session bus in
// the application). Calls are asynchronous; answers arrive through the Qt event loop of the
// thread that owns this object.
#pragma once

#include "LumivaleAppKit/DesktopNotifications/DesktopNotificationBus.h"

#include <QDBusConnection>
#include <QObject>

#include <memory>

namespace lumivale {

class DBusDesktopNotificationBus final : public DesktopNotificationBus {
public:
    // timeoutMs: how long a call may wait for the server before it counts as failed.
    explicit DBusDesktopNotificationBus(QDBusConnection connection, int timeoutMs = 25'000);
    // The session bus; null when there is none (no DBUS_SESSION_BUS_ADDRESS, or it cannot be
    // reached), so that the notifier knows it is unavailable.
    static std::shared_ptr<DBusDesktopNotificationBus> session();

    bool send(const DesktopNotificationRequest& request, Reply reply) override;

private:
    void notify(const DesktopNotificationRequest& request, bool bodyMarkup, Reply reply);

    QDBusConnection connection_;
    int timeoutMs_;
    QObject context_; // parent of the watchers in flight; answers after destruction go nowhere
};

} // namespace lumivale
