// Screens added to or removed from the desktop, as Qt's display server connection reports them.
#pragma once

#include "LumivaleAppKit/SystemEvents/SystemEventFeed.h"

#include <QMetaObject>

#include <vector>

namespace lumivale {

class ScreenFeed final : public SystemEventFeed {
public:
    void start(Changed changed) override; // needs a QGuiApplication; without one, no events
    void stop() override;

private:
    std::vector<QMetaObject::Connection> connections_;
};

} // namespace lumivale
