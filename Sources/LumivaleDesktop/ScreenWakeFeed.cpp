#include "LumivaleDesktop/ScreenWakeFeed.h"

namespace lumivale {

namespace {

const QString service = QStringLiteral("org.freedesktop.login1");
const QString managerPath = QStringLiteral("/org/freedesktop/login1");
const QString managerInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString idleHint = QStringLiteral("IdleHint");

} // namespace

ScreenWakeFeed::ScreenWakeFeed(QDBusConnection connection) : connection_(std::move(connection)) {}

void ScreenWakeFeed::start(Changed changed) {
    changed_ = std::move(changed);
    if (!connection_.isConnected()) return;
    // Bound to logind's name: QtDBus takes the signal only from the name's current owner.
    connected_ = connection_.connect(service, managerPath, propertiesInterface, QStringLiteral("PropertiesChanged"),
                                     this, SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
}

void ScreenWakeFeed::stop() {
    changed_ = nullptr;
    if (!connected_) return;
    connection_.disconnect(service, managerPath, propertiesInterface, QStringLiteral("PropertiesChanged"), this,
                           SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
    connected_ = false;
}

void ScreenWakeFeed::propertiesChanged(const QString& interface, const QVariantMap& changed,
                                       const QStringList& invalidated) {
    if (interface != managerInterface || !changed_) return;
    // Going idle blanks the screens; nothing is to be read then.
    const bool woke = changed.contains(idleHint) ? !changed.value(idleHint).toBool() : invalidated.contains(idleHint);
    if (woke) changed_("screens woke (logind IdleHint)");
}

} // namespace lumivale
