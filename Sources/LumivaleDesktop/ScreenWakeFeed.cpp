#include "LumivaleDesktop/ScreenWakeFeed.h"

namespace lumivale {

ScreenWakeFeed::ScreenWakeFeed(QDBusConnection connection)
    : PropertiesChangedFeed(std::move(connection),
                            {{QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1")}}) {}

std::optional<std::string> ScreenWakeFeed::describe(const QString& interface, const QVariantMap& changed,
                                                    const QStringList& invalidated) const {
    const QString idleHint = QStringLiteral("IdleHint");
    if (interface != QStringLiteral("org.freedesktop.login1.Manager")) return std::nullopt;
    // Going idle blanks the screens; nothing is to be read then.
    const bool woke = changed.contains(idleHint) ? !changed.value(idleHint).toBool() : invalidated.contains(idleHint);
    if (!woke) return std::nullopt;
    return "screens woke (logind IdleHint)";
}

} // namespace lumivale
