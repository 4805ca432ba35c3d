#include "LumivaleApp/Shortcuts/ShortcutsService.h"

#include "LumivaleApp/Shortcuts/ShortcutActions.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QMetaObject>

#include <optional>

namespace lumivale::app {

namespace {

const QString invalidArgs = QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs");

QString sanitized(const QString& text, QChar separator) {
    QString result;
    for (const QChar c : text) {
        if (c == QLatin1Char('.')) result += separator;
        else if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                 (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_'))
            result += c;
        else result += QLatin1Char('_');
    }
    return result;
}

QDBusMessage errorReply(const QDBusMessage& message, const QString& interfaceName, const ShortcutError& error) {
    QString name;
    switch (error.kind) {
    case ShortcutError::Kind::invalidMinutes:
        name = invalidArgs;
        break;
    case ShortcutError::Kind::notRunning:
        name = interfaceName + QStringLiteral(".Error.NotRunning");
        break;
    case ShortcutError::Kind::helperMissing:
        name = interfaceName + QStringLiteral(".Error.HelperMissing");
        break;
    case ShortcutError::Kind::refused:
        name = interfaceName + QStringLiteral(".Error.Refused");
        break;
    }
    return message.createErrorReply(name, QString::fromStdString(error.text));
}

// Sends the answer unless the service has gone meanwhile.
void answer(const std::shared_ptr<bool>& alive, const QDBusConnection& connection, const QDBusMessage& reply) {
    if (*alive) connection.send(reply);
}

template <class T>
QDBusMessage replyFor(const QDBusMessage& message, const QString& interfaceName, const ShortcutResult<T>& result) {
    if (const auto* failure = std::get_if<ShortcutError>(&result)) return errorReply(message, interfaceName, *failure);
    const auto& value = std::get<T>(result);
    if constexpr (std::is_same_v<T, std::string>) return message.createReply(QVariant(QString::fromStdString(value)));
    else if constexpr (std::is_same_v<T, bool>) return message.createReply(QVariant(value));
    else return message.createReply();
}

// One call's task: detached, it ends on its own when the controller's operation has finished.
async::Task<> runStart(std::shared_ptr<AppController> controller, std::optional<std::int64_t> minutes,
                       QDBusMessage message, QDBusConnection connection, QString interfaceName,
                       std::shared_ptr<bool> alive) {
    auto operation = ShortcutActions::start(std::move(controller), minutes);
    const auto result = co_await operation;
    answer(alive, connection, replyFor(message, interfaceName, result));
}

async::Task<> runStop(std::shared_ptr<AppController> controller, QDBusMessage message, QDBusConnection connection,
                      QString interfaceName, std::shared_ptr<bool> alive) {
    auto operation = ShortcutActions::stop(std::move(controller));
    const auto result = co_await operation;
    answer(alive, connection, replyFor(message, interfaceName, result));
}

async::Task<> runToggle(std::shared_ptr<AppController> controller, QDBusMessage message, QDBusConnection connection,
                        QString interfaceName, std::shared_ptr<bool> alive) {
    auto operation = ShortcutActions::toggleAutoMode(std::move(controller));
    const auto result = co_await operation;
    answer(alive, connection, replyFor(message, interfaceName, result));
}

// The minutes of Start: an empty array or one whole number; anything else is not a call we know.
std::optional<std::optional<std::int64_t>> startMinutes(const QDBusMessage& message) {
    if (message.signature() != QLatin1String("ai")) return std::nullopt;
    const auto values = qdbus_cast<QList<int>>(message.arguments().at(0));
    if (values.isEmpty()) return std::optional<std::int64_t>{};
    if (values.size() > 1) return std::nullopt;
    return std::optional<std::int64_t>{values.front()};
}

} // namespace

ShortcutsService::ShortcutsService(const IntentBridge& bridge, QString bundleID, QObject* parent)
    : QDBusVirtualObject(parent), bridge_(bridge), serviceName_(bundleID), objectPath_(objectPathFor(bundleID)),
      interfaceName_(interfaceNameFor(bundleID)) {}

ShortcutsService::~ShortcutsService() {
    *alive_ = false;
    if (connection_) {
        connection_->unregisterService(serviceName_);
        connection_->unregisterObject(objectPath_);
    }
}

QString ShortcutsService::objectPathFor(const QString& bundleID) {
    return QStringLiteral("/") + sanitized(bundleID, QLatin1Char('/'));
}

QString ShortcutsService::interfaceNameFor(const QString& bundleID) {
    return sanitized(bundleID, QLatin1Char('.')) + QStringLiteral(".Shortcuts");
}

bool ShortcutsService::publish(QDBusConnection connection) {
    connection_ = connection;
    if (!connection.registerVirtualObject(objectPath_, this, QDBusConnection::SingleNode)) return false;
    return connection.registerService(serviceName_);
}

QString ShortcutsService::introspect(const QString&) const {
    return QStringLiteral("  <interface name=\"%1\">\n"
                          "    <method name=\"Start\">\n"
                          "      <arg name=\"minutes\" type=\"ai\" direction=\"in\"/>\n"
                          "      <arg name=\"status\" type=\"s\" direction=\"out\"/>\n"
                          "    </method>\n"
                          "    <method name=\"Stop\"/>\n"
                          "    <method name=\"ToggleAutoMode\">\n"
                          "      <arg name=\"autoMode\" type=\"b\" direction=\"out\"/>\n"
                          "    </method>\n"
                          "    <method name=\"GetStatus\">\n"
                          "      <arg name=\"status\" type=\"s\" direction=\"out\"/>\n"
                          "    </method>\n"
                          "  </interface>\n")
        .arg(interfaceName_);
}

bool ShortcutsService::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
    if (message.type() != QDBusMessage::MethodCallMessage) return false;
    // A call without an interface is looked up by member name, as D-Bus allows.
    if (!message.interface().isEmpty() && message.interface() != interfaceName_) return false;
    const QString member = message.member();
    if (member != QLatin1String("Start") && member != QLatin1String("Stop") &&
        member != QLatin1String("ToggleAutoMode") && member != QLatin1String("GetStatus"))
        return false;
    message.setDelayedReply(true);
    QMetaObject::invokeMethod(
        this, [this, message, connection] { dispatch(message, connection); }, Qt::QueuedConnection);
    return true;
}

void ShortcutsService::dispatch(const QDBusMessage& message, const QDBusConnection& connection) {
    const QString member = message.member();
    auto controller = bridge_.controller();
    if (member == QLatin1String("Start")) {
        const auto minutes = startMinutes(message);
        if (!minutes) {
            connection.send(message.createErrorReply(
                invalidArgs, QStringLiteral("Start takes an array of at most one whole number (minutes)")));
            return;
        }
        runStart(std::move(controller), *minutes, message, connection, interfaceName_, alive_);
        return;
    }
    if (!message.signature().isEmpty()) {
        connection.send(message.createErrorReply(invalidArgs, member + QStringLiteral(" takes no arguments")));
        return;
    }
    if (member == QLatin1String("Stop")) runStop(std::move(controller), message, connection, interfaceName_, alive_);
    else if (member == QLatin1String("ToggleAutoMode"))
        runToggle(std::move(controller), message, connection, interfaceName_, alive_);
    else connection.send(replyFor(message, interfaceName_, ShortcutActions::status(controller)));
}

} // namespace lumivale::app
