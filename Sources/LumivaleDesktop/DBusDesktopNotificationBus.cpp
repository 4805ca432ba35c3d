#include "LumivaleDesktop/DBusDesktopNotificationBus.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

namespace lumivale {

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");

// The body as markup that shows the text as written.
QString markupEscaped(const QString& text) {
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'&') escaped += QStringLiteral("&amp;");
        else if (c == u'<') escaped += QStringLiteral("&lt;");
        else if (c == u'>') escaped += QStringLiteral("&gt;");
        else escaped += c;
    }
    return escaped;
}

} // namespace

DBusDesktopNotificationBus::DBusDesktopNotificationBus(QDBusConnection connection, int timeoutMs)
    : connection_(std::move(connection)), timeoutMs_(timeoutMs) {}

std::shared_ptr<DBusDesktopNotificationBus> DBusDesktopNotificationBus::session() {
    auto connection = QDBusConnection::sessionBus();
    if (!connection.isConnected()) return nullptr;
    return std::make_shared<DBusDesktopNotificationBus>(connection);
}

bool DBusDesktopNotificationBus::send(const DesktopNotificationRequest& request, Reply reply) {
    if (!connection_.isConnected()) return false;
    // A server that announces "body-markup" reads the body as markup, and the bodies carry outside
    // names (an agent's folder, a sender's name) that must show as written. Asked before every
    // notice: notices are few, and the server may have changed meanwhile. The summary is plain text
    // for every server.
    auto question = QDBusMessage::createMethodCall(service, objectPath, service, QStringLiteral("GetCapabilities"));
    auto* watcher = new QDBusPendingCallWatcher(connection_.asyncCall(question, timeoutMs_), &context_);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &context_,
                     [this, request, reply = std::move(reply)](QDBusPendingCallWatcher* finished) mutable {
                         const QDBusPendingReply<QStringList> capabilities = *finished;
                         finished->deleteLater();
                         // Without an answer the body goes as it is; Notify tells whether a server is there.
                         const bool markup =
                             !capabilities.isError() && capabilities.value().contains(QStringLiteral("body-markup"));
                         notify(request, markup, std::move(reply));
                     });
    return true;
}

void DBusDesktopNotificationBus::notify(const DesktopNotificationRequest& request, bool bodyMarkup, Reply reply) {
    auto message = QDBusMessage::createMethodCall(service, objectPath, service, QStringLiteral("Notify"));
    QVariantMap hints;
    if (!request.desktopEntry.empty())
        hints.insert(QStringLiteral("desktop-entry"), QString::fromStdString(request.desktopEntry));
    if (!request.soundName.empty())
        hints.insert(QStringLiteral("sound-name"), QString::fromStdString(request.soundName));
    message << QString::fromStdString(request.appName) << static_cast<uint>(request.replacesID) << QString()
            << QString::fromStdString(request.summary)
            << (bodyMarkup ? markupEscaped(QString::fromStdString(request.body)) : QString::fromStdString(request.body))
            << QStringList() << hints << static_cast<int>(-1);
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
}

} // namespace lumivale
