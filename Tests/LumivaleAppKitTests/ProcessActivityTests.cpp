#include "LumivaleAppKit/Activity/LiveProcessActivity.h"
#include "Platform/SystemLog/CapturingLogSink.h"

#include <gtest/gtest.h>

namespace lumivale {
namespace {

TEST(ProcessActivity, OneActivityAtATimeWithALogLineAtEachChange) {
    auto sink = std::make_shared<CapturingLogSink>();
    LiveProcessActivity activity(sink);
    activity.end(); // without begin: nothing
    activity.begin("first");
    activity.begin("second");
    EXPECT_EQ(activity.reason(), "first");
    activity.end();
    EXPECT_FALSE(activity.isHolding());
    activity.end();
    EXPECT_EQ(sink->messages(), (std::vector<std::string>{"Activity begun: first", "Activity ended"}));
}

} // namespace
} // namespace lumivale
