#include "LumivaleCLI/HookInputReader.h"
#include "LumivaleCLI/JSONValueEnd.h"
#include "Platform/FileDescriptor/UniqueFd.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>

namespace lumivale::cli {
namespace {

TEST(JSONValueEnd, SeesTheEndOfTheFirstObjectOrArrayInAnyChunking) {
    const struct {
        std::string_view input;
        std::optional<std::size_t> end;
    } cases[] = {
        {R"({"a":1})", 7},
        {" \n\t{}  trailing", 5},
        {R"([1,[2,{"x":[]}],3] [4])", 18},
        {R"({"s":"} ] \" \\"} )", 17},       // brackets and escaped quotes inside a string
        {R"({"s":"\\"})", 10},               // an escaped backslash ends before the closing quote
        {R"({"a":{"b":[1,2)", std::nullopt}, // not arrived yet
        {"42 ", std::nullopt},               // a scalar has no visible end: wait for end of file
        {"\"text\"", std::nullopt},
        {"x{}", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        JSONValueEnd whole;
        EXPECT_EQ(whole.feed(c.input), c.end) << c.input;
        JSONValueEnd byteByByte;
        std::optional<std::size_t> end;
        for (const char byte : c.input) end = byteByByte.feed({&byte, 1});
        EXPECT_EQ(end, c.end) << c.input;
    }
}

TEST(JSONValueEnd, NestingDepthIsOnlyACounter) {
    JSONValueEnd end;
    const std::string deep = std::string(1'000'000, '[') + std::string(1'000'000, ']');
    EXPECT_EQ(end.feed(deep), deep.size());
}

// The read end of a pipe whose write end the test keeps, as an agent that never closes the input.
class OpenPipe : public ::testing::Test {
protected:
    void SetUp() override {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
        reader = UniqueFd(fds[0]);
        writer = UniqueFd(fds[1]);
    }
    void write(std::string_view bytes) {
        ASSERT_EQ(::write(writer.get(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    UniqueFd reader, writer;
    static constexpr double longWait = 10; // the reads below must not need it
};

TEST_F(OpenPipe, ReturnsTheValueAsSoonAsItIsCompleteWhileTheWriterStaysOpen) {
    write(R"({"hook_event_name": "Stop", "s": "}"})");
    write("\n{\"next\": 1}");
    EXPECT_EQ(readHookInput(reader.get(), maximumHookInputSize, longWait), R"({"hook_event_name": "Stop", "s": "}"})");
}

TEST_F(OpenPipe, AValueOverTheLimitGivesNothingOnceItHasArrived) {
    write(R"({"text": ")" + std::string(100, 'x') + R"("})");
    EXPECT_EQ(readHookInput(reader.get(), 64, longWait), std::nullopt);
    write("{}"); // the whole value was drained: nothing of it is left for another reader
    EXPECT_EQ(readHookInput(reader.get(), 64, longWait), "{}");
}

TEST_F(OpenPipe, WithoutAVisibleEndItWaitsForEndOfFileOrTheTimeOut) {
    write(R"({"unfinished": )");
    EXPECT_EQ(readHookInput(reader.get(), maximumHookInputSize, 0.05), std::nullopt);

    OpenPipe::SetUp();
    write("42");
    writer.reset();
    EXPECT_EQ(readHookInput(reader.get(), maximumHookInputSize, longWait), "42");
}

} // namespace
} // namespace lumivale::cli
