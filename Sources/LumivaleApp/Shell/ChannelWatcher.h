// Feeds the session channel's receiving socket from Qt's event loop: whenever datagrams wait, the
// center reads a bounded batch and dispatches it to its observers on the main thread.
#pragma once

#include "Platform/DistributedNotifications/DatagramNotificationCenter.h"

#include <QObject>
#include <QSocketNotifier>

namespace lumivale::app {

class ChannelWatcher final : public QObject {
    Q_OBJECT

public:
    ChannelWatcher(notifications::DatagramNotificationCenter& center, QObject* parent = nullptr)
        : QObject(parent), notifier_(center.fd(), QSocketNotifier::Read, this) {
        connect(&notifier_, &QSocketNotifier::activated, this, [&center] { center.dispatchPending(); });
    }

private:
    QSocketNotifier notifier_;
};

} // namespace lumivale::app
