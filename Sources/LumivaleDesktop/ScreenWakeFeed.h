// The screens waking, as logind tells it: the desktop raises the idle hint when it blanks the
// screens for the user's absence and lowers it when the user is back and they wake. logind sums
// the sessions' hints in its Manager's IdleHint and announces each change. A desktop that keeps no
// idle hint gives no such events; the controller's regular tick then reads the screens' effects.
#pragma once

#include "LumivaleAppKit/SystemEvents/SystemEventFeed.h"

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

namespace lumivale {

class ScreenWakeFeed final : public QObject, public SystemEventFeed {
    Q_OBJECT

public:
    // The system bus in the application; a private bus in tests.
    explicit ScreenWakeFeed(QDBusConnection connection);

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
