#include "LumivaleApp/Shell/SignalRelay.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <signal.h>

#include <system_error>

namespace lumivale::app {
namespace {

TEST(SignalRelay, DeliversSignalsOnTheEventLoopAndAllowsOnlyOneRelay) {
    std::vector<int> received;
    {
        SignalRelay relay({SIGUSR1, SIGUSR2}, [&](int number) { received.push_back(number); });
        EXPECT_THROW(SignalRelay({SIGUSR1}, {}), std::system_error);
        ::raise(SIGUSR1);
        ::raise(SIGUSR2);
        EXPECT_TRUE(received.empty()); // not inside the handler
        QElapsedTimer guard;
        guard.start();
        while (received.size() < 2 && guard.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    EXPECT_EQ(received, (std::vector<int>{SIGUSR1, SIGUSR2}));
    SignalRelay again({SIGUSR1}, {}); // the first one went away
}

} // namespace
} // namespace lumivale::app
