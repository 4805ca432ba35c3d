#include "LumivaleDesktop/PropertiesChangedFeed.h"

namespace lumivale {

namespace {

const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString propertiesChangedSignal = QStringLiteral("PropertiesChanged");

} // namespace

PropertiesChangedFeed::PropertiesChangedFeed(QDBusConnection connection, std::vector<WatchedObject> objects)
    : connection_(std::move(connection)), objects_(std::move(objects)) {}

void PropertiesChangedFeed::start(Changed changed) {
    changed_ = std::move(changed);
    if (!connection_.isConnected()) return;
    for (const auto& object : objects_)
        connected_ |= connection_.connect(object.service, object.path, propertiesInterface, propertiesChangedSignal,
                                          this, SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
}

void PropertiesChangedFeed::stop() {
    changed_ = nullptr;
    if (!connected_) return;
    for (const auto& object : objects_)
        connection_.disconnect(object.service, object.path, propertiesInterface, propertiesChangedSignal, this,
                               SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
    connected_ = false;
}

void PropertiesChangedFeed::propertiesChanged(const QString& interface, const QVariantMap& changed,
                                              const QStringList& invalidated) {
    if (!changed_) return;
    if (const auto what = describe(interface, changed, invalidated)) changed_(*what);
}

} // namespace lumivale
