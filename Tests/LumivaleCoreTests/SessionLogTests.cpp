/*
 * Checks a size-limited history of finished sessions, kept oldest first, and its JSON file form.
 * The cases feed entries to a log by append, by constructor or by decoding, then compare whole
 * logs or entry lists by value. Two ways of reading are set against each other: sessionLogFromJSON
 * throws on a wrong top-level shape, while fromHistoryFileText turns the same text into a default
 * log. A single entry decodes strictly, and the log drops the ones that fail.
 */
#include "LumivaleCore/SessionLog.h"
#include "LumivaleCore/SessionLogCoding.h"
#include "LumivaleCore/SessionLogEntryCoding.h"

#include <gtest/gtest.h>

namespace lumivale {
namespace {

// Each entry ends 1800 s after its start, so the start alone is enough to tell which entries
// survived.
SessionLogEntry entry(double start, std::optional<std::int64_t> battery = std::nullopt) {
    return SessionLogEntry{Date{start}, Date{start + 1800}, SessionModeKind::timed, SessionEndReason::timerElapsed(),
                           battery,     ThermalLevel::fair};
}

TEST(SessionLog, KeepsTheNewestEntriesWithinCapacity) {
    // A capacity of 0 is raised to 1, so the second append pushes out the first entry.
    SessionLog tiny(0);
    EXPECT_EQ(tiny.capacity(), 1);
    tiny.append(entry(1));
    tiny.append(entry(2));
    EXPECT_EQ(tiny.entries(), std::vector<SessionLogEntry>{entry(2)});

    const SessionLog three(3, {entry(1), entry(2), entry(3), entry(4), entry(5)});
    EXPECT_EQ(three.entries(), (std::vector<SessionLogEntry>{entry(3), entry(4), entry(5)}));

    // The default capacity is 200. Starts 0 to 200 make 201 entries, so start 0 falls out and
    // start 1 moves to the front.
    SessionLog full;
    for (int i = 0; i < 201; ++i) full.append(entry(i));
    ASSERT_EQ(full.entries().size(), 200u);
    EXPECT_EQ(full.entries().front(), entry(1));
    EXPECT_EQ(full.entries().back(), entry(200));
    EXPECT_EQ(entry(36000).duration(), 1800);
}

TEST(SessionLog, HistoryFileGolden) {
    // The second entry has no battery value, so its key is left out of the text instead of being
    // written as null.
    const SessionLog log(200, {entry(1772359200, 42), entry(1772362800)});
    EXPECT_EQ(log.historyFileText(), R"({
  "capacity": 200,
  "entries": [
    {
      "end": "2026-03-01T10:30:00Z",
      "endReason": {
        "timerElapsed": {}
      },
      "minBatteryPercent": 42,
      "mode": "timed",
      "peakThermal": "fair",
      "start": "2026-03-01T10:00:00Z"
    },
    {
      "end": "2026-03-01T11:30:00Z",
      "endReason": {
        "timerElapsed": {}
      },
      "mode": "timed",
      "peakThermal": "fair",
      "start": "2026-03-01T11:00:00Z"
    }
  ]
})");
    EXPECT_EQ(SessionLog::fromHistoryFileText(log.historyFileText()), log);
}

TEST(SessionLog, AHoldReadsTheSameBeforeAndAfterTheFileIsReadBack) {
    // 15.6 s of hold that straddles second boundaries: 15 s would show before, 16 s after.
    auto hold = entry(1772359200.7);
    // The file holds whole seconds, so these times come back ending in 200 and 216. The log in
    // memory must already hold the same cut times for both checks to pass.
    hold.end = Date{1772359216.3};
    SessionLog log;
    log.append(hold);
    const auto readBack = SessionLog::fromHistoryFileText(log.historyFileText());
    EXPECT_EQ(readBack, log);
    EXPECT_EQ(readBack.entries().front().duration(), log.entries().front().duration());
}

TEST(SessionLog, ForgivingDecoding) {
    const std::string valid = json::writeCompact(toJSON(entry(1772359200), json::DateCoding::iso8601));
    struct Case {
        std::string text;
        SessionLog expected;
    };
    // Null counts as missing, and a capacity of -4 becomes 1. Broken elements are dropped one by
    // one while the valid neighbour stays, and a start with fractional seconds counts as broken.
    // Equal entries are not merged: three copies under capacity 2 leave two.
    const Case cases[] = {
        {"{}", SessionLog()},
        {R"({"entries":null,"capacity":null})", SessionLog()},
        {R"({"capacity":-4,"entries":[]})", SessionLog(1)},
        {R"({"capacity":7})", SessionLog(7)},
        {R"({"entries":[)" + valid + R"(,7,{"mode":"sometimes"}]})", SessionLog(200, {entry(1772359200)})},
        {R"({"entries":[{"start":"2026-03-01T10:00:00.5Z","end":"2026-03-01T10:30:00Z","mode":"manual",)"
         R"("endReason":{"userStopped":{}},"peakThermal":"nominal"},)" +
             valid + "]}",
         SessionLog(200, {entry(1772359200)})},
        {R"({"capacity":2,"entries":[)" + valid + "," + valid + "," + valid + "]}",
         SessionLog(2, {entry(1772359200), entry(1772359200)})},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sessionLogFromJSON(json::parse(c.text), json::DateCoding::iso8601), c.expected) << c.text;

    // A present key of the wrong type is not forgiven, and 2.5 is not rounded.
    for (const char* bad : {R"({"entries":"none"})", R"({"capacity":"200"})", R"({"capacity":2.5})", "[]"}) {
        EXPECT_THROW(sessionLogFromJSON(json::parse(bad), json::DateCoding::iso8601), json::DecodingError) << bad;
        EXPECT_EQ(SessionLog::fromHistoryFileText(bad), SessionLog()) << bad;
    }
    EXPECT_EQ(SessionLog::fromHistoryFileText("not json"), SessionLog());
}

TEST(SessionLog, HugeCapacityFromAFileAllocatesNothingByIt) {
    // The capacity is only an upper limit. Reserving storage for it up front would fail with this
    // value.
    const SessionLog log = SessionLog::fromHistoryFileText(R"({"capacity":9223372036854775807,"entries":[]})");
    EXPECT_EQ(log.capacity(), INT64_MAX);
    EXPECT_TRUE(log.entries().empty());
}

TEST(SessionLogEntry, StrictDecoding) {
    json::Value text = toJSON(entry(1772359200), json::DateCoding::iso8601);
    EXPECT_FALSE(text.contains("minBatteryPercent"));
    for (const char* key : {"start", "end", "mode", "endReason", "peakThermal"}) {
        // A fresh copy for each key makes sure that just one is missing at a time.
        json::Value missing = text;
        missing.erase(key);
        EXPECT_THROW(sessionLogEntryFromJSON(missing, json::DateCoding::iso8601), json::DecodingError) << key;
    }
}

} // namespace
} // namespace lumivale
