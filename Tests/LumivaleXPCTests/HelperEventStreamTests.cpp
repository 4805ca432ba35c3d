#include "LumivaleXPC/HelperEventStream.h"

#include <gtest/gtest.h>

#include <vector>

namespace lumivale {
namespace {

TEST(HelperEventStream, KeepsTheSixteenNewestUntakenEvents) {
    HelperEventStream stream;
    // Eighteen losses nobody read: the two oldest are gone.
    for (int i = 0; i < 18; ++i) stream.yield(i < 2 ? HelperClientEvent::invalidated : HelperClientEvent::interrupted);
    std::vector<HelperClientEvent> taken;
    while (const auto event = stream.tryNext()) taken.push_back(*event);
    EXPECT_EQ(taken, std::vector<HelperClientEvent>(16, HelperClientEvent::interrupted));
}

TEST(HelperEventStream, AWaitingConsumerGetsTheNextEventAndThenTheEnd) {
    HelperEventStream stream;
    std::vector<std::optional<HelperClientEvent>> seen;
    stream.next([&](std::optional<HelperClientEvent> event) { seen.push_back(event); });
    EXPECT_TRUE(seen.empty());
    stream.yield(HelperClientEvent::invalidated);
    EXPECT_EQ(seen, (std::vector<std::optional<HelperClientEvent>>{HelperClientEvent::invalidated}));
    EXPECT_FALSE(stream.tryNext()); // handed over, not buffered

    stream.yield(HelperClientEvent::interrupted);
    stream.finish();
    stream.yield(HelperClientEvent::invalidated); // after the end: dropped
    EXPECT_FALSE(stream.isFinished());            // one event is still to be taken
    stream.next([&](std::optional<HelperClientEvent> event) { seen.push_back(event); });
    stream.next([&](std::optional<HelperClientEvent> event) { seen.push_back(event); });
    EXPECT_EQ(seen, (std::vector<std::optional<HelperClientEvent>>{HelperClientEvent::invalidated,
                                                                   HelperClientEvent::interrupted, std::nullopt}));
    EXPECT_TRUE(stream.isFinished());
}

} // namespace
} // namespace lumivale
