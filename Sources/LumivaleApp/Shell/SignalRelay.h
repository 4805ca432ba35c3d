// Brings SIGTERM, SIGINT and SIGHUP into Qt's event loop: the handler only writes the signal
// number into a non-blocking self-pipe, and the loop reads it and calls the owner's callback.
// A self-pipe rather than a blocked mask with signalfd, so that child processes the application
// starts get the ordinary signal dispositions back at exec.
#pragma once

#include "Platform/FileDescriptor/UniqueFd.h"

#include <QObject>

#include <functional>
#include <vector>

class QSocketNotifier;

namespace lumivale::app {

class SignalRelay final : public QObject {
    Q_OBJECT

public:
    // Installs the handlers; at most one relay exists at a time (a signal handler has only global
    // state to reach). Throws std::system_error when the pipe or a handler cannot be set up.
    SignalRelay(std::vector<int> numbers, std::function<void(int)> onSignal, QObject* parent = nullptr);
    ~SignalRelay() override; // restores the default dispositions

private:
    void drain();

    std::vector<int> signals_;
    std::function<void(int)> onSignal_;
    UniqueFd readEnd_;
    UniqueFd writeEnd_;
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace lumivale::app
