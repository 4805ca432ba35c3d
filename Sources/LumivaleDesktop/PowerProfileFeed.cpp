#include "LumivaleDesktop/PowerProfileFeed.h"

namespace lumivale {

PowerProfileFeed::PowerProfileFeed(QDBusConnection connection)
    : PropertiesChangedFeed(std::move(connection), {
                                                       // The daemon's names since version 0.20, and before.
                                                       {QStringLiteral("org.freedesktop.UPower.PowerProfiles"),
                                                        QStringLiteral("/org/freedesktop/UPower/PowerProfiles")},
                                                       {QStringLiteral("net.hadess.PowerProfiles"),
                                                        QStringLiteral("/net/hadess/PowerProfiles")},
                                                   }) {}

std::optional<std::string> PowerProfileFeed::describe(const QString& interface, const QVariantMap& changed,
                                                      const QStringList& invalidated) const {
    const bool profile =
        changed.contains(QStringLiteral("ActiveProfile")) || invalidated.contains(QStringLiteral("ActiveProfile"));
    if (!profile) return std::nullopt;
    return "power profile (" + interface.toStdString() + ")";
}

} // namespace lumivale
