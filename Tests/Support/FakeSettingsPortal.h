// The Settings part of the desktop portal (org.freedesktop.portal.Settings) with the appearance's
// colour scheme, served on a private bus from a thread of its own, as the desktop's portal answers
// the application: ReadOne and Read give the value (an old portal knows only Read, which wraps it in
// a second variant), and a change is told by SettingChanged. Header-only: a test program that uses
// it links Qt's D-Bus module.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QMutex>
#include <QThread>

namespace lumivale::testing {

inline const QString settingsPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");

class FakeSettingsPortal final : public QDBusVirtualObject {
public:
    FakeSettingsPortal(bool old, uint scheme) : old_(old), scheme_(scheme) {}
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const auto member = message.member();
        if (member == QLatin1String("ReadOne") && old_) {
            connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                                                     QStringLiteral("no ReadOne")));
            return true;
        }
        if (member != QLatin1String("ReadOne") && member != QLatin1String("Read")) return false;
        const auto arguments = message.arguments();
        if (arguments.value(0).toString() != QLatin1String("org.freedesktop.appearance") ||
            arguments.value(1).toString() != QLatin1String("color-scheme")) {
            connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), {}));
            return true;
        }
        QMutexLocker lock(&mutex_);
        QVariant value = QVariant::fromValue(QDBusVariant(scheme_));
        if (member == QLatin1String("Read")) value = QVariant::fromValue(QDBusVariant(value));
        connection.send(message.createReply(value));
        return true;
    }
    void setScheme(uint scheme) {
        QMutexLocker lock(&mutex_);
        scheme_ = scheme;
    }

private:
    bool old_;
    QMutex mutex_; // guards the scheme, which the portal's thread reads
    uint scheme_;
};

// The portal's signal that a setting changed.
inline QDBusMessage settingChanged(const QString& group, const QString& key, uint value) {
    auto signal = QDBusMessage::createSignal(settingsPortalPath, QStringLiteral("org.freedesktop.portal.Settings"),
                                             QStringLiteral("SettingChanged"));
    signal << group << key << QVariant::fromValue(QDBusVariant(value));
    return signal;
}

// The portal on the bus at `address` for the lifetime of the object, under the desktop portal's
// name, answering on a thread of its own. `scheme`: 0 no preference, 1 prefer dark, 2 prefer light.
class SettingsPortalOnBus {
public:
    SettingsPortalOnBus(const QString& address, uint scheme, bool old = false)
        : portal_(old, scheme), name_(QStringLiteral("portal-%1").arg(quintptr(this))),
          connection_(QDBusConnection::connectToBus(address, name_)) {
        thread_.start();
        portal_.moveToThread(&thread_);
        registered_ = connection_.registerVirtualObject(settingsPortalPath, &portal_) &&
                      connection_.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
    }
    ~SettingsPortalOnBus() {
        connection_.unregisterObject(settingsPortalPath);
        connection_ = QDBusConnection(QString());
        QDBusConnection::disconnectFromBus(name_);
        thread_.quit();
        thread_.wait();
    }
    SettingsPortalOnBus(const SettingsPortalOnBus&) = delete;
    SettingsPortalOnBus& operator=(const SettingsPortalOnBus&) = delete;

    // Whether the portal is on the bus under its name.
    bool registered() const { return registered_; }
    // The desktop's scheme changes, and the portal tells.
    void change(uint scheme) {
        portal_.setScheme(scheme);
        send(settingChanged(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), scheme));
    }
    void send(const QDBusMessage& message) { connection_.send(message); }

private:
    QThread thread_;
    FakeSettingsPortal portal_;
    QString name_;
    QDBusConnection connection_;
    bool registered_ = false;
};

} // namespace lumivale::testing
