#include "Platform/SystemLog/CapturingLogSink.h"
#include "Platform/SystemLog/JournalLogSink.h"
#include "Platform/SystemLog/Logger.h"
#include "Platform/SystemLog/StderrLogSink.h"
#include "Platform/SystemLog/SystemLogSink.h"
#include "Support/EnumTables.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <map>

namespace lumivale {
namespace {

TEST(Logger, RecordsCarrySubsystemCategoryAndLevel) {
    auto sink = std::make_shared<CapturingLogSink>();
    Logger log{"org.lumivale.Lumivale.helper", "service", sink};
    log.notice("Lease acquired by {}@{} (ttl {} s)", "app", 4242, 90.5);
    log.error("[{}] set SleepDisabled={} failed", "acquire", true);
    log.debug("System event: {}", "power source changed");
    const std::vector<LogRecord> expected = {
        {LogLevel::notice, "org.lumivale.Lumivale.helper", "service", "Lease acquired by app@4242 (ttl 90.5 s)"},
        {LogLevel::error, "org.lumivale.Lumivale.helper", "service", "[acquire] set SleepDisabled=true failed"},
        {LogLevel::debug, "org.lumivale.Lumivale.helper", "service", "System event: power source changed"},
    };
    EXPECT_EQ(sink->records(), expected);
}

TEST(Logger, PrivateValuesAreNeverWritten) {
    auto sink = std::make_shared<CapturingLogSink>();
    Logger log{"s", "c", sink};
    const std::string reason = "meeting with Dr. Example";
    log.notice("reason {}, padded {:>40}, number {:08.3f}", privateValue(reason), privateValue(reason),
               privateValue(3.25));
    ASSERT_EQ(sink->messages().size(), 1u);
    EXPECT_EQ(sink->messages()[0], "reason <private>, padded <private>, number <private>");
}

TEST(StderrLogSink, OneLinePerRecordWithControlCharactersEscaped) {
    const LogRecord record{LogLevel::error, "sub", "cat", "line one\nforged\tline\x1b[2J \\ end"};
    EXPECT_EQ(StderrLogSink::line(record), "error sub[cat]: line one\\nforged\\x09line\\x1b[2J \\\\ end\n");
}

TEST(StderrLogSink, WritesFromTheMinimumLevelOn) {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
    {
        StderrLogSink sink{LogLevel::notice, fds[1]};
        sink.write({LogLevel::info, "s", "c", "hidden"});
        sink.write({LogLevel::notice, "s", "c", "shown"});
        sink.write({LogLevel::fault, "s", "c", "also shown"});
    }
    ::close(fds[1]);
    char buffer[256] = {};
    ssize_t n = ::read(fds[0], buffer, sizeof buffer - 1);
    ::close(fds[0]);
    EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0),
              "notice s[c]: shown\nfault s[c]: also shown\n");
}

TEST(JournalLogSink, FieldsNameSubsystemCategoryAndPriority) {
    const LogRecord record{LogLevel::fault, "org.lumivale.Lumivale.helper", "daemon", "refusing %s %n"};
    EXPECT_EQ(JournalLogSink::fields(record),
              (std::vector<std::string>{"MESSAGE=refusing %s %n", "PRIORITY=2",
                                        "SUBSYSTEM=org.lumivale.Lumivale.helper", "CATEGORY=daemon"}));
    const std::pair<LogLevel, int> priorities[] = {
        {LogLevel::debug, 7}, {LogLevel::info, 6}, {LogLevel::notice, 5}, {LogLevel::error, 3}, {LogLevel::fault, 2}};
    for (auto [level, priority] : priorities) EXPECT_EQ(syslogPriority(level), priority);
}

TEST(SystemLogSink, JournalOnlyUnderSystemd) {
    using Environment = std::map<std::string, std::string>;
    const std::pair<Environment, bool> cases[] = {
        {{}, false},
        {{{"JOURNAL_STREAM", "8:12345"}}, true},
        {{{"INVOCATION_ID", "0123456789abcdef"}}, true},
        {{{"JOURNAL_STREAM", ""}}, false},
    };
    for (const auto& c : cases) {
        const Environment& environment = c.first;
        const bool underSystemd = c.second;
        auto lookup = [&](const char* name) -> const char* {
            auto found = environment.find(name);
            return found == environment.end() ? nullptr : found->second.c_str();
        };
        EXPECT_EQ(runsUnderSystemd(lookup), underSystemd);
        auto sink = systemLogSink(lookup);
        EXPECT_EQ(dynamic_cast<JournalLogSink*>(sink.get()) != nullptr, underSystemd);
    }
}

TEST(LogLevel, EveryLevelReadsBackAndNoValueEncodesAsEmpty) { testing::expectRoundTrips(logLevelTexts, "LogLevel"); }

} // namespace
} // namespace lumivale
