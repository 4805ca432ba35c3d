#include "LumivaleDesktop/ScreenWakeFeed.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>

namespace lumivale {

namespace {

const QString logind = QStringLiteral("org.freedesktop.login1");

constexpr int lookupTimeoutMs = 2'000;

} // namespace

ScreenWakeFeed::ScreenWakeFeed(QDBusConnection connection, ThisSession session)
    : PropertiesChangedFeed(std::move(connection), {}), session_(std::move(session)) {}

void ScreenWakeFeed::start(Changed changed) {
    if (!sessionFound_ && connection().isConnected()) {
        const bool byID = !session_.sessionID.isEmpty();
        auto lookup = QDBusMessage::createMethodCall(
            logind, QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"),
            byID ? QStringLiteral("GetSession") : QStringLiteral("GetSessionByPID"));
        if (byID) lookup << session_.sessionID;
        else lookup << static_cast<quint32>(session_.pid);
        const QDBusReply<QDBusObjectPath> path = connection().call(lookup, QDBus::Block, lookupTimeoutMs);
        if (path.isValid() && !path.value().path().isEmpty()) {
            addWatchedObject({logind, path.value().path()});
            sessionFound_ = true;
        }
    }
    PropertiesChangedFeed::start(std::move(changed));
}

std::optional<std::string> ScreenWakeFeed::describe(const QString& interface, const QVariantMap& changed,
                                                    const QStringList& invalidated) const {
    const QString idleHint = QStringLiteral("IdleHint");
    if (interface != QStringLiteral("org.freedesktop.login1.Session")) return std::nullopt;
    // Going idle blanks the screens; nothing is to be read then.
    const bool woke = changed.contains(idleHint) ? !changed.value(idleHint).toBool() : invalidated.contains(idleHint);
    if (!woke) return std::nullopt;
    return "screens woke (logind IdleHint)";
}

} // namespace lumivale
