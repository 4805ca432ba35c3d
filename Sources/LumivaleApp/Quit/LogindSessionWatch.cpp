#include "LumivaleApp/Quit/LogindSessionWatch.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>

#include <unistd.h>

namespace lumivale::app {

namespace {

const QString service = QStringLiteral("org.freedesktop.login1");
const QString managerPath = QStringLiteral("/org/freedesktop/login1");
const QString managerInterface = QStringLiteral("org.freedesktop.login1.Manager");
constexpr int replyTimeout = 500; // ms

QVariant readProperty(const QString& path, const QString& interface, const QString& name) {
    QDBusInterface properties(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                              QDBusConnection::systemBus());
    properties.setTimeout(replyTimeout);
    const QDBusReply<QDBusVariant> reply = properties.call(QDBus::Block, QStringLiteral("Get"), interface, name);
    return reply.isValid() ? reply.value().variant() : QVariant();
}

} // namespace

LogindSessionWatch::LogindSessionWatch(std::function<void()> onPowerOff, QObject* parent)
    : QObject(parent), onPowerOff_(std::move(onPowerOff)) {
    auto bus = QDBusConnection::systemBus();
    if (bus.isConnected())
        bus.connect(service, managerPath, managerInterface, QStringLiteral("PrepareForShutdown"), this,
                    SLOT(prepareForShutdown(bool)));
}

void LogindSessionWatch::prepareForShutdown(bool starting) {
    if (starting && onPowerOff_) onPowerOff_();
}

bool LogindSessionWatch::sessionEnding() const {
    auto bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) return false;
    if (readProperty(managerPath, managerInterface, QStringLiteral("PreparingForShutdown")).toBool()) return true;
    QDBusInterface manager(service, managerPath, managerInterface, bus);
    manager.setTimeout(replyTimeout);
    const QDBusReply<QDBusObjectPath> session =
        manager.call(QDBus::Block, QStringLiteral("GetSessionByPID"), static_cast<quint32>(::getpid()));
    if (!session.isValid()) return false;
    return readProperty(session.value().path(), QStringLiteral("org.freedesktop.login1.Session"),
                        QStringLiteral("State"))
               .toString() == QStringLiteral("closing");
}

} // namespace lumivale::app
