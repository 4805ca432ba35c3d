// One QCoreApplication for the test program, and waiting on its event loop for a condition.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>

#include <functional>

namespace lumivale::testing {

inline QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "LumivaleTests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* instance =
        QCoreApplication::instance() != nullptr ? QCoreApplication::instance() : new QCoreApplication(argc, argv);
    return *instance;
}

// Runs the event loop until the condition holds; false when it still fails after the limit (a
// hung server), so a broken test ends instead of hanging.
inline bool processEventsUntil(const std::function<bool()>& condition, int limitMs = 10'000) {
    application();
    QDeadlineTimer deadline(limitMs);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

} // namespace lumivale::testing
