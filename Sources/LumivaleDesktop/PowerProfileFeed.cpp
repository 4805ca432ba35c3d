#include "LumivaleDesktop/PowerProfileFeed.h"

#include <array>

namespace lumivale {

namespace {

struct DaemonName {
    const char* service;
    const char* path;
    const char* interface;
};

// The daemon's names since version 0.20, and before.
constexpr std::array<DaemonName, 2> daemonNames{{
    {"org.freedesktop.UPower.PowerProfiles", "/org/freedesktop/UPower/PowerProfiles",
     "org.freedesktop.UPower.PowerProfiles"},
    {"net.hadess.PowerProfiles", "/net/hadess/PowerProfiles", "net.hadess.PowerProfiles"},
}};

} // namespace

PowerProfileFeed::PowerProfileFeed(QDBusConnection connection) : connection_(std::move(connection)) {}

void PowerProfileFeed::start(Changed changed) {
    changed_ = std::move(changed);
    if (!connection_.isConnected()) return;
    for (const auto& name : daemonNames)
        connected_ |=
            connection_.connect(QString::fromLatin1(name.service), QString::fromLatin1(name.path),
                                QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"),
                                this, SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
}

void PowerProfileFeed::stop() {
    changed_ = nullptr;
    if (!connected_) return;
    for (const auto& name : daemonNames)
        connection_.disconnect(QString::fromLatin1(name.service), QString::fromLatin1(name.path),
                               QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"),
                               this, SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
    connected_ = false;
}

void PowerProfileFeed::propertiesChanged(const QString& interface, const QVariantMap& changed,
                                         const QStringList& invalidated) {
    const bool profile =
        changed.contains(QStringLiteral("ActiveProfile")) || invalidated.contains(QStringLiteral("ActiveProfile"));
    if (!profile || !changed_) return;
    changed_("power profile (" + interface.toStdString() + ")");
}

} // namespace lumivale
