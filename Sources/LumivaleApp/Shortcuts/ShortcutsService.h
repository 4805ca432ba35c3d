// The desktop actions on the session bus: the well-known name is the application's bundle
// identifier; one object carries the interface <bundle id>.Shortcuts with
//   Start(ai minutes) -> s    empty array: until stopped; one element: 1...1440 minutes
//   Stop()
//   ToggleAutoMode() -> b     true when auto mode is on afterwards
//   GetStatus() -> s          the status title
// Failures are D-Bus errors <interface>.Error.NotRunning / HelperMissing / Refused with the
// localized text, and org.freedesktop.DBus.Error.InvalidArgs for minutes out of range. The object
// is introspectable, so busctl, gdbus and desktop automation tools can call it.
//
// Calls are judged as they arrive on the main thread (an oversized or malformed one is refused
// without being converted, and at most maxCallsInFlight wait for their answers); each accepted one
// then runs as its own task: Start, Stop and ToggleAutoMode join the controller's row of users'
// commands, behind those that came before by any road, and answer once their command has run.
#pragma once

#include "LumivaleApp/Shortcuts/IntentBridge.h"
#include "LumivaleController/L10n/Localizer.h"

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace lumivale::app {

class ShortcutsService final : public QDBusVirtualObject {
    Q_OBJECT

public:
    // `bridge` must outlive the service; `text` gives the answers' texts. Live on the main thread.
    ShortcutsService(const IntentBridge& bridge, Localizer text, QString bundleID, QObject* parent = nullptr);
    ~ShortcutsService() override;

    // Registers the object, then the well-known name (which fails while another process owns it).
    // False when either fails; what was registered stays until the service goes.
    bool publish(QDBusConnection connection);

    const QString& serviceName() const { return serviceName_; }
    const QString& objectPath() const { return objectPath_; }
    const QString& interfaceName() const { return interfaceName_; }

    // The object path and interface name for a bundle identifier (characters that D-Bus does not
    // allow there become "_").
    static QString objectPathFor(const QString& bundleID);
    static QString interfaceNameFor(const QString& bundleID);

    // Calls accepted and not yet answered at most; more are refused with LimitsExceeded.
    static constexpr int maxCallsInFlight = 16;

    // What the calls still running share with the service, which may go before they end.
    struct Calls {
        bool alive = true; // false once the service has gone: late answers are dropped
        int inFlight = 0;
    };

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    void dispatch(const QDBusMessage& message, const QDBusConnection& connection, std::optional<std::int64_t> minutes);

    const IntentBridge& bridge_;
    Localizer text_;
    QString serviceName_;
    QString objectPath_;
    QString interfaceName_;
    std::optional<QDBusConnection> connection_;
    std::shared_ptr<Calls> calls_ = std::make_shared<Calls>();
};

} // namespace lumivale::app
