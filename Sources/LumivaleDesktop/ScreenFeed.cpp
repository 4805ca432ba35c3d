#include "LumivaleDesktop/ScreenFeed.h"

#include <QGuiApplication>
#include <QScreen>

namespace lumivale {

void ScreenFeed::start(Changed changed) {
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (application == nullptr) return;
    connections_.push_back(
        QObject::connect(application, &QGuiApplication::screenAdded, application,
                         [changed](QScreen* screen) { changed("screen added " + screen->name().toStdString()); }));
    connections_.push_back(
        QObject::connect(application, &QGuiApplication::screenRemoved, application,
                         [changed](QScreen* screen) { changed("screen removed " + screen->name().toStdString()); }));
}

void ScreenFeed::stop() {
    for (const auto& connection : connections_) QObject::disconnect(connection);
    connections_.clear();
}

} // namespace lumivale
