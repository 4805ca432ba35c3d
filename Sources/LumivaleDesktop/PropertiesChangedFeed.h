// System events from the property changes of a bus service (the power-profile daemon, logind):
// each PropertiesChanged signal of the watched objects that a subclass finds worth a look is
// reported. QtDBus takes a signal only from the current owner of the watched name, so no other bus
// client can fake one.
#pragma once

#include "LumivaleAppKit/SystemEvents/SystemEventFeed.h"

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <optional>
#include <string>
#include <vector>

namespace lumivale {

class PropertiesChangedFeed : public QObject, public SystemEventFeed {
    Q_OBJECT

public:
    struct WatchedObject {
        QString service;
        QString path;
    };

    // The system bus in the application; a private bus in tests.
    PropertiesChangedFeed(QDBusConnection connection, std::vector<WatchedObject> objects);

    void start(Changed changed) override;
    void stop() override;

protected:
    // Watches one more object from the next start() on.
    void addWatchedObject(WatchedObject object) { objects_.push_back(std::move(object)); }
    QDBusConnection& connection() { return connection_; }

    // What the change means, for the log; absent when it is nothing to report.
    virtual std::optional<std::string> describe(const QString& interface, const QVariantMap& changed,
                                                const QStringList& invalidated) const = 0;

private slots:
    void propertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);

private:
    QDBusConnection connection_;
    std::vector<WatchedObject> objects_;
    Changed changed_;
    bool connected_ = false;
};

} // namespace lumivale
