/*
 * Checks how the session log turns into the rows, the count line and the columns of the history
 * table. Entries are appended oldest first at offsets from one fixed instant, and historyRows
 * turns them into cells. The expected cells come from the same localizer, so the tests pin which
 * value a cell shows and not its wording.
 */
#include "LumivaleApp/History/HistoryModel.h"
#include "LumivaleController/Testing/EnglishText.h"

#include <gtest/gtest.h>

namespace lumivale::app {
namespace {

// Both times are seconds after the fixed instant, and an end before the start is accepted. Without
// a battery value the entry has no known minimum.
SessionLogEntry entry(double start, double end, SessionEndReason reason,
                      std::optional<std::int64_t> battery = std::nullopt) {
    SessionLogEntry e;
    e.start = Date{1767225600 + start};
    e.end = Date{1767225600 + end};
    e.mode = SessionModeKind::timed;
    e.endReason = std::move(reason);
    e.minBatteryPercent = battery;
    e.peakThermal = ThermalLevel::fair;
    return e;
}

class HistoryModelTest : public ::testing::Test {
protected:
    const Localizer& text = doubles::englishText();
};

TEST_F(HistoryModelTest, RowsComeNewestFirstWithTheirCells) {
    SessionLog log;
    log.append(entry(0, 3600, SessionEndReason::timerElapsed(), 7));
    log.append(entry(4000, 4000, SessionEndReason::batteryFloor(18)));
    log.append(entry(5000, 4000, SessionEndReason::commandFinished(1)));
    const auto rows = historyRows(log, text);
    ASSERT_EQ(rows.size(), 3u);
    // The id is the entry's place in the log, counted from the oldest, so the newest of three has
    // 2 and comes first.
    EXPECT_EQ(rows[0].id, 2u);
    EXPECT_EQ(rows[2].id, 0u);
    EXPECT_EQ(rows[2].minBattery, "7 %");
    EXPECT_EQ(rows[1].minBattery, "—"); // no battery known
    EXPECT_EQ(rows[2].duration, text.duration(3600));
    EXPECT_EQ(rows[0].duration, text.duration(0)); // an end before the start reads as 0
    EXPECT_EQ(rows[1].duration, text.duration(0));
    EXPECT_EQ(rows[1].reason, text.endReason(SessionEndReason::batteryFloor(18)));
    EXPECT_EQ(rows[1].reasonColor, NamedColor::orange);
    EXPECT_EQ(rows[0].reasonColor, NamedColor::primary); // a finished command, whatever its exit code
    EXPECT_EQ(rows[2].reasonColor, NamedColor::primary);
    EXPECT_EQ(rows[2].mode, text.mode(SessionModeKind::timed));
    EXPECT_EQ(rows[2].peakThermal, text.thermal(ThermalLevel::fair));
    EXPECT_EQ(rows[2].start, text.dateTime(Date{1767225600}));
}

TEST_F(HistoryModelTest, AFullLogShowsTwoHundredRowsAndTheCount) {
    SessionLog log;
    for (int i = 0; i < 230; ++i) log.append(entry(i * 10, i * 10 + 5, SessionEndReason::userStopped()));
    const auto rows = historyRows(log, text);
    ASSERT_EQ(rows.size(), 200u);
    // The last entry, i = 229, starts at 229 * 10 = 2290. Finding it in front shows that the limit
    // drops the oldest 30 entries and not the newest.
    EXPECT_EQ(rows.front().start, text.dateTime(Date{1767225600 + 2290}));
    EXPECT_EQ(historyCountLine(rows.size(), text), text.format("history.count", std::int64_t(200)));
    // An empty history still states its count as a number.
    EXPECT_NE(historyCountLine(0, text).find('0'), std::string::npos);
    EXPECT_EQ(historyColumns()[3].titleKey, "history.reason");
    EXPECT_EQ(historyColumns()[3].minimumWidth, 180);
}

} // namespace
} // namespace lumivale::app
