#include "LumivaleDesktop/AppearancePortal.h"

#include "LumivaleDesktop/DesktopPortal.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace lumivale {

namespace {

const QString interface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearance = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");

} // namespace

AppearancePortal::AppearancePortal(QDBusConnection connection, Changed changed)
    : connection_(std::move(connection)), changed_(std::move(changed)) {
    connection_.connect(DesktopPortal::service(), DesktopPortal::path(), interface, QStringLiteral("SettingChanged"),
                        this, SLOT(settingChanged(QDBusMessage)));
    // ReadOne is the portal's current method; older portals know only Read.
    read(QStringLiteral("ReadOne"));
}

std::optional<std::uint32_t> AppearancePortal::unwrap(const QVariant& value) {
    QVariant inner = value;
    for (int depth = 0; depth < 3 && inner.metaType() == QMetaType::fromType<QDBusVariant>(); ++depth)
        inner = inner.value<QDBusVariant>().variant();
    if (inner.metaType().id() != QMetaType::UInt) return std::nullopt;
    return inner.toUInt();
}

void AppearancePortal::read(const QString& method) {
    auto call = QDBusMessage::createMethodCall(DesktopPortal::service(), DesktopPortal::path(), interface, method);
    call << appearance << colorSchemeKey;
    auto* watcher = new QDBusPendingCallWatcher(connection_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, method](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        const QDBusMessage reply = finished->reply();
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            set(unwrap(reply.arguments().front()));
            return;
        }
        if (method == QLatin1String("ReadOne") &&
            reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod"))
            read(QStringLiteral("Read"));
        else set(std::nullopt);
    });
}

void AppearancePortal::settingChanged(const QDBusMessage& message) {
    const auto arguments = message.arguments();
    if (arguments.size() == 3 && arguments[0].toString() == appearance && arguments[1].toString() == colorSchemeKey)
        set(unwrap(arguments[2]));
}

void AppearancePortal::set(std::optional<std::uint32_t> colorScheme) {
    colorScheme_ = colorScheme;
    if (changed_) changed_(colorScheme_);
}

} // namespace lumivale
