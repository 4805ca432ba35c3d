// Whether the session has a StatusNotifierItem host: Qt's tray icon then becomes a
// StatusNotifierItem on the bus, and an XEmbed tray is not used.
#pragma once

#include <QDBusConnection>

namespace lumivale {

// One short call to org.kde.StatusNotifierWatcher's IsStatusNotifierHostRegistered, as Qt makes it.
bool statusNotifierHostRegistered(const QDBusConnection& connection);

} // namespace lumivale
