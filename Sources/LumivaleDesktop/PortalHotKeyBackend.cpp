#include "LumivaleDesktop/PortalHotKeyBackend.h"

#include "LumivaleDesktop/DesktopPortal.h"
#include "LumivaleXPC/LumivaleBuildConfig.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QRandomGenerator>

namespace lumivale {

namespace {

const QString shortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");

struct PortalShortcut {
    QString id;
    QVariantMap properties;
};

QString newToken() { return QStringLiteral("lumivale%1").arg(QRandomGenerator::global()->generate()); }

} // namespace
} // namespace lumivale

Q_DECLARE_METATYPE(lumivale::PortalShortcut)
Q_DECLARE_METATYPE(QList<lumivale::PortalShortcut>)

namespace lumivale {

namespace {

QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut) {
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut) {
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

void registerTypes() {
    static const bool registered = [] {
        qDBusRegisterMetaType<PortalShortcut>();
        qDBusRegisterMetaType<QList<PortalShortcut>>();
        return true;
    }();
    static_cast<void>(registered);
}

} // namespace

PortalHotKeyBackend::PortalHotKeyBackend(QDBusConnection connection, std::shared_ptr<LogSink> logSink)
    : connection_(std::move(connection)), logger_(LumivaleBuildConfig::bundleID(), "hotkey", std::move(logSink)) {
    registerTypes();
}

PortalHotKeyBackend::~PortalHotKeyBackend() { release(); }

bool PortalHotKeyBackend::isOffered(const QDBusConnection& connection) {
    if (!connection.isConnected()) return false;
    auto get = QDBusMessage::createMethodCall(DesktopPortal::service(), DesktopPortal::path(),
                                              QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << shortcutsInterface << QStringLiteral("version");
    const QDBusReply<QVariant> reply = connection.call(get, QDBus::Block, 2'000);
    return reply.isValid();
}

std::shared_ptr<PortalHotKeyBackend> PortalHotKeyBackend::fromSession() {
    const auto connection = QDBusConnection::sessionBus();
    if (!isOffered(connection)) return nullptr;
    return std::make_shared<PortalHotKeyBackend>(connection);
}

QString PortalHotKeyBackend::triggerText(const KeyCombination& combination) {
    QStringList parts;
    if (combination.modifiers & 0x0004) parts << QStringLiteral("CTRL");
    if (combination.modifiers & KeyCombination::altMask) parts << QStringLiteral("ALT");
    if (combination.modifiers & 0x0001) parts << QStringLiteral("SHIFT");
    if (combination.modifiers & KeyCombination::superMask) parts << QStringLiteral("LOGO");
    // Latin-1 keysyms are their own code points.
    parts << (combination.keysym >= 0x20 && combination.keysym < 0x7f ? QString(QChar(combination.keysym))
                                                                      : QStringLiteral("l"));
    return parts.join(QLatin1Char('+'));
}

QString PortalHotKeyBackend::requestPath(const QString& token) const {
    auto sender = connection_.baseService();
    sender.remove(0, 1); // ":1.42" becomes "1_42"
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return DesktopPortal::path() + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
}

bool PortalHotKeyBackend::watchResponse(const QString& token, const char* slot) {
    // Subscribed before the call, so that an early answer is not missed.
    return connection_.connect(DesktopPortal::service(), requestPath(token), requestInterface,
                               QStringLiteral("Response"), this, slot);
}

bool PortalHotKeyBackend::grab(const KeyCombination& combination, std::function<void()> pressed) {
    release();
    if (!connection_.isConnected()) return false;
    pressed_ = std::move(pressed);
    trigger_ = triggerText(combination);
    const auto token = newToken();
    if (!watchResponse(token, SLOT(sessionCreated(uint, QVariantMap)))) return false;
    auto create = QDBusMessage::createMethodCall(DesktopPortal::service(), DesktopPortal::path(), shortcutsInterface,
                                                 QStringLiteral("CreateSession"));
    create << QVariantMap{{QStringLiteral("handle_token"), token},
                          {QStringLiteral("session_handle_token"), newToken()}};
    connection_.asyncCall(create);
    connection_.connect(DesktopPortal::service(), DesktopPortal::path(), shortcutsInterface,
                        QStringLiteral("Activated"), this,
                        SLOT(activated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
    return true;
}

void PortalHotKeyBackend::sessionCreated(uint response, const QVariantMap& results) {
    if (!pressed_) return;
    if (response != 0) {
        logger_.error("The desktop portal refused a global shortcut session (response {})", response);
        return;
    }
    session_ = results.value(QStringLiteral("session_handle")).toString();
    const auto token = newToken();
    watchResponse(token, SLOT(shortcutsBound(uint, QVariantMap)));
    auto bind = QDBusMessage::createMethodCall(DesktopPortal::service(), DesktopPortal::path(), shortcutsInterface,
                                               QStringLiteral("BindShortcuts"));
    const QList<PortalShortcut> shortcuts{
        {QString::fromLatin1(shortcutID),
         {{QStringLiteral("description"), QStringLiteral("Start or stop keeping awake")},
          {QStringLiteral("preferred_trigger"), trigger_}}}};
    bind << QVariant::fromValue(QDBusObjectPath(session_)) << QVariant::fromValue(shortcuts) << QString()
         << QVariantMap{{QStringLiteral("handle_token"), token}};
    connection_.asyncCall(bind);
}

void PortalHotKeyBackend::shortcutsBound(uint response, const QVariantMap&) {
    if (response != 0) logger_.error("The desktop portal did not bind the global shortcut (response {})", response);
}

void PortalHotKeyBackend::activated(const QDBusObjectPath& session, const QString& shortcut, qulonglong,
                                    const QVariantMap&) {
    if (!pressed_ || session.path() != session_ || shortcut != QLatin1String(shortcutID)) return;
    const auto action = pressed_;
    action();
}

void PortalHotKeyBackend::release() {
    pressed_ = nullptr;
    if (session_.isEmpty()) return;
    connection_.asyncCall(QDBusMessage::createMethodCall(
        DesktopPortal::service(), session_, QStringLiteral("org.freedesktop.portal.Session"), QStringLiteral("Close")));
    session_.clear();
}

} // namespace lumivale
