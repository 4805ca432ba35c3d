// The thread the fake system services (logind, systemd's manager) answer on.
#include "Support/BusServiceThread.h"
#include "Support/PrivateBus.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace lumivale {
namespace {

// Work handed to a thread that does not serve would never run: the test fails at once instead of
// waiting for ever.
TEST(BusServiceThreadTest, RunsWorkOnlyWhileItServes) {
    const auto privateBus = testing::startPrivateBus();
    if (!privateBus) GTEST_SKIP() << testing::noDBusDaemon;
    testing::BusServiceThread service{testing::openFakeBus(privateBus->address(), "test service")};
    int ran = 0;
    const auto work = [&ran](sd_bus*) { ++ran; };

    EXPECT_THROW(service.run(work), std::logic_error) << "not started yet";
    service.start();
    service.run(work);
    EXPECT_EQ(ran, 1);
    EXPECT_THROW(service.run([](sd_bus*) { throw std::runtime_error("work failed"); }), std::runtime_error);
    service.stop();
    EXPECT_THROW(service.run(work), std::logic_error) << "stopped";
    EXPECT_EQ(ran, 1);
}

} // namespace
} // namespace lumivale
