#include "LumivaleDesktop/DBusNotificationBus.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

namespace lumivale {

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");

} // namespace

DBusNotificationBus::DBusNotificationBus(QDBusConnection connection, int timeoutMs)
    : connection_(std::move(connection)), timeoutMs_(timeoutMs) {}

std::shared_ptr<DBusNotificationBus> DBusNotificationBus::session() {
    auto connection = QDBusConnection::sessionBus();
    if (!connection.isConnected()) return nullptr;
    return std::make_shared<DBusNotificationBus>(connection);
}

bool DBusNotificationBus::send(const NotificationRequest& request, Reply reply) {
    if (!connection_.isConnected()) return false;
    auto message = QDBusMessage::createMethodCall(service, objectPath, service, QStringLiteral("Notify"));
    QVariantMap hints;
    if (!request.desktopEntry.empty())
        hints.insert(QStringLiteral("desktop-entry"), QString::fromStdString(request.desktopEntry));
    if (!request.soundName.empty())
        hints.insert(QStringLiteral("sound-name"), QString::fromStdString(request.soundName));
    message << QString::fromStdString(request.appName) << static_cast<uint>(request.replacesID) << QString()
            << QString::fromStdString(request.summary) << QString::fromStdString(request.body) << QStringList() << hints
            << static_cast<int>(-1);
    auto* watcher = new QDBusPendingCallWatcher(connection_.asyncCall(message, timeoutMs_), &context_);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &context_,
                     [reply = std::move(reply)](QDBusPendingCallWatcher* finished) {
                         const QDBusPendingReply<uint> answer = *finished;
                         finished->deleteLater();
                         if (answer.isError()) {
                             reply(std::nullopt);
                         } else {
                             reply(answer.value());
                         }
                     });
    return true;
}

} // namespace lumivale
