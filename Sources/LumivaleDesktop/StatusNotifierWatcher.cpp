#include "LumivaleDesktop/StatusNotifierWatcher.h"

#include <QDBusMessage>
#include <QDBusVariant>

namespace lumivale {

bool statusNotifierHostRegistered(const QDBusConnection& connection) {
    if (!connection.isConnected()) return false;
    auto call = QDBusMessage::createMethodCall(
        QStringLiteral("org.kde.StatusNotifierWatcher"), QStringLiteral("/StatusNotifierWatcher"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << QStringLiteral("org.kde.StatusNotifierWatcher") << QStringLiteral("IsStatusNotifierHostRegistered");
    const auto reply = connection.call(call, QDBus::Block, 1000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
    return reply.arguments().front().value<QDBusVariant>().variant().toBool();
}

} // namespace lumivale
