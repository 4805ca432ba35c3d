#include "LumivaleApp/Shortcuts/ShortcutsService.h"

#include "LumivaleApp/Shortcuts/Intents.h"
#include "LumivaleController/AppController.h"
#include "LumivaleController/Async/Detach.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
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

// Sends the answer unless the service has gone meanwhile; the call is no longer in flight.
void answer(const std::shared_ptr<ShortcutsService::Calls>& calls, const QDBusConnection& connection,
            const QDBusMessage& reply) {
    if (calls->inFlight > 0) --calls->inFlight;
    if (calls->alive) connection.send(reply);
}

// libdbus stops reading a connection while the messages it has handed out hold more than its
// limit (63 MiB), and reads again once enough of them are let go, through a call that QtDBus
// honours only on the bus's own thread. So the last reference to each call that reaches this
// object is dropped there: a copy travels to that thread once the main thread has let go of its
// own (the next posted work of the main thread runs after the call's delivery event is gone).
void letGoOnBusThread(QObject* mainContext, const QDBusMessage& message, const QDBusConnection& connection) {
    QObject* busThreadObject = connection.interface();
    if (busThreadObject == nullptr) return;
    QMetaObject::invokeMethod(
        mainContext,
        [copy = message, busThreadObject]() mutable {
            QMetaObject::invokeMethod(
                busThreadObject, [last = std::move(copy)] {}, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

template <class T>
QDBusMessage replyFor(const QDBusMessage& message, const QString& interfaceName, const ShortcutResult<T>& result) {
    if (!result.ok()) return errorReply(message, interfaceName, result.error());
    const auto& value = result.value();
    if constexpr (std::is_same_v<T, std::string>) return message.createReply(QVariant(QString::fromStdString(value)));
    else if constexpr (std::is_same_v<T, bool>) return message.createReply(QVariant(value));
    else return message.createReply();
}

// One call's task: detached, it ends on its own when the controller's operation has finished.
template <class Intent>
async::Task<> answerOnceDone(Intent intent, std::shared_ptr<AppController> controller, Localizer text,
                             QDBusMessage message, QDBusConnection connection, QString interfaceName,
                             std::shared_ptr<ShortcutsService::Calls> calls) {
    auto operation = intent.perform(std::move(controller), text);
    const auto result = co_await operation;
    answer(calls, connection, replyFor(message, interfaceName, result));
}

// The minutes of Start: an empty array or one whole number; anything else is not a call we know.
// At most two elements are read, so an array of millions costs nothing.
std::optional<std::optional<std::int64_t>> startMinutes(const QDBusMessage& message) {
    if (message.signature() != QLatin1String("ai") || message.arguments().size() != 1) return std::nullopt;
    const QVariant& argument = message.arguments().at(0);
    if (argument.userType() != qMetaTypeId<QDBusArgument>()) {
        // A call made within this process carries the list itself.
        const auto values = qvariant_cast<QList<int>>(argument);
        if (values.size() > 1) return std::nullopt;
        return values.isEmpty() ? std::optional<std::int64_t>{} : std::optional<std::int64_t>{values.front()};
    }
    const auto array = qvariant_cast<QDBusArgument>(argument);
    array.beginArray();
    std::optional<std::optional<std::int64_t>> minutes = std::optional<std::int64_t>{};
    if (!array.atEnd()) {
        int first = 0;
        array >> first;
        if (array.atEnd()) minutes = std::optional<std::int64_t>{first};
        else minutes.reset();
    }
    // Also after a partial read: the reader of the array holds the message until it is closed.
    array.endArray();
    return minutes;
}

} // namespace

ShortcutsService::ShortcutsService(const IntentBridge& bridge, Localizer text, QString bundleID, QObject* parent)
    : QDBusVirtualObject(parent), bridge_(bridge), text_(std::move(text)), serviceName_(bundleID),
      objectPath_(objectPathFor(bundleID)), interfaceName_(interfaceNameFor(bundleID)) {}

ShortcutsService::~ShortcutsService() {
    calls_->alive = false;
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
    letGoOnBusThread(this, message, connection);
    if (message.type() != QDBusMessage::MethodCallMessage) return false;
    // A call without an interface is looked up by member name, as D-Bus allows.
    if (!message.interface().isEmpty() && message.interface() != interfaceName_) return false;
    const QString member = message.member();
    if (member != QLatin1String("Start") && member != QLatin1String("Stop") &&
        member != QLatin1String("ToggleAutoMode") && member != QLatin1String("GetStatus")) {
        // A member this interface does not have: the caller named the interface rightly.
        if (message.interface().isEmpty()) return false;
        connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                                                 QStringLiteral("No method %1 in %2").arg(member, interfaceName_)));
        return true;
    }
    // Judged here, before anything of the call is converted or kept.
    std::optional<std::int64_t> minutes;
    if (member == QLatin1String("Start")) {
        const auto given = startMinutes(message);
        if (!given) {
            connection.send(message.createErrorReply(
                invalidArgs, QStringLiteral("Start takes an array of at most one whole number (minutes)")));
            return true;
        }
        minutes = *given;
    } else if (!message.signature().isEmpty()) {
        connection.send(message.createErrorReply(invalidArgs, member + QStringLiteral(" takes no arguments")));
        return true;
    }
    // Each call waits for its answer, most of them for the controller's queue: a caller that sends
    // them in a loop is told to wait instead of piling them up.
    if (calls_->inFlight >= maxCallsInFlight) {
        connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.LimitsExceeded"),
                                                 QStringLiteral("Too many calls at once; try again shortly")));
        return true;
    }
    ++calls_->inFlight;
    message.setDelayedReply(true);
    QMetaObject::invokeMethod(
        this, [this, message, connection, minutes] { dispatch(message, connection, minutes); }, Qt::QueuedConnection);
    return true;
}

void ShortcutsService::dispatch(const QDBusMessage& message, const QDBusConnection& connection,
                                std::optional<std::int64_t> minutes) {
    const QString member = message.member();
    auto controller = bridge_.controller();
    const auto run = [&](auto intent) {
        async::detach(answerOnceDone(intent, controller, text_, message, connection, interfaceName_, calls_),
                      async::tasksLogger());
    };
    if (member == QLatin1String("Start")) run(StartKeepAwakeIntent{minutes});
    else if (member == QLatin1String("Stop")) run(StopKeepAwakeIntent{});
    else if (member == QLatin1String("ToggleAutoMode")) run(ToggleAutoModeIntent{});
    else answer(calls_, connection, replyFor(message, interfaceName_, GetStatusIntent{}.perform(controller, text_)));
}

} // namespace lumivale::app
