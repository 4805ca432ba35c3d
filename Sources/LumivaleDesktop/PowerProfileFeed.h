// Changes of the active power profile (power-profiles-daemon, under its current and its older bus
// name), which switch the low-power mode the controller reads.
#pragma once

#include "LumivaleAppKit/SystemEvents/SystemEventFeed.h"

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

namespace lumivale {

class PowerProfileFeed final : public QObject, public SystemEventFeed {
    Q_OBJECT

public:
    // The system bus in the application; a private bus in tests.
    explicit PowerProfileFeed(QDBusConnection connection);

    void start(Changed changed) override;
    void stop() override;

private slots:
    void propertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);

private:
    QDBusConnection connection_;
    Changed changed_;
    bool connected_ = false;
};

} // namespace lumivale
