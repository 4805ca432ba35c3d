#include "LumivaleApp/Shell/QtEventLoop.h"
#include "LumivaleApp/Shell/QtMainExecutor.h"
#include "Support/EventLoopContract.h"
#include "Support/QtTestSupport.h"

#include <gtest/gtest.h>

namespace lumivale::app {
namespace {

class QtLoopUnderTest final : public testing::LoopUnderTest {
public:
    QtLoopUnderTest() { testing::application(); }
    timers::EventLoop& loop() override { return loop_; }
    void serveUntil(const std::function<bool()>& done) override {
        // The contract's own time limit ends a broken case sooner.
        EXPECT_TRUE(testing::processEventsUntil(done, 120'000));
    }
    // The application's loop is not served again once it has quit: nothing to do.
    void stop() override {}

private:
    QtMainExecutor main_;
    QtEventLoop loop_{main_};
};

TEST(QtEventLoop, KeepsTheEventLoopContract) {
    testing::expectEventLoopContract([] { return std::make_unique<QtLoopUnderTest>(); });
}

} // namespace
} // namespace lumivale::app
