#include "LumivaleController/Presentation/LastPathComponent.h"
#include "LumivaleController/Presentation/MenuPresentation.h"

#include <gtest/gtest.h>

namespace lumivale {
namespace {

using MenuPresentation::AgentRow;

AgentActivity session(std::string agent, std::string id, AgentState state, double lastEvent,
                      std::optional<std::string> cwd = std::nullopt) {
    return {.agent = std::move(agent),
            .sessionID = std::move(id),
            .cwd = std::move(cwd),
            .state = state,
            .lastEvent = Date{lastEvent},
            .firstSeen = Date{0}};
}

TEST(MenuPresentation, TimerSelection) {
    const std::vector<std::int64_t> presets{30, 60, 120, 240, 480, 0};
    const Date start{1000};
    struct Case {
        SessionMode mode;
        std::optional<Date> startedAt;
        bool active;
        std::optional<std::int64_t> selection;
    };
    const std::vector<Case> cases{
        {SessionMode::timed(start + 59 * 60 + 40), start, true, 60},
        {SessionMode::timed(start + 59 * 60 + 30), start, true, 60}, // half a minute rounds away from zero
        {SessionMode::timed(start + 45 * 60), start, true, std::nullopt},
        {SessionMode::timed(start + 20), start, true, std::nullopt}, // rounds to 0, which is no timer
        {SessionMode::timed(start - 3600), start, true, std::nullopt},
        {SessionMode::timed(start + 3600), std::nullopt, true, std::nullopt},
        {SessionMode::timed(Date{1e300}), start, true, std::nullopt},
        {SessionMode::manual(), start, true, 0},
        {SessionMode::automatic(), start, true, 120},
        {SessionMode::whileCommand("t"), start, true, 120},
        {SessionMode::manual(), start, false, 120},
        {SessionMode::timed(start + 3600), start, false, 120},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MenuPresentation::timerSelection(c.mode, c.startedAt, c.active, 120, presets), c.selection)
            << testing::PrintToString(c.selection);
    EXPECT_EQ(MenuPresentation::timerSelection(SessionMode::automatic(), start, true, std::nullopt, presets),
              std::nullopt);
}

TEST(MenuPresentation, AutoActivityListsRecentSessionsWorkingFirst) {
    const Date now{100000};
    const double stale = 1800;
    const std::vector<AgentActivity> sessions{
        session("claude", "old-idle", AgentState::idle, now.secondsSince1970 - 600, "/home/u/proj/"),
        session("codex", "w1", AgentState::working, now.secondsSince1970 - 60),
        session("claude", "w2", AgentState::working, now.secondsSince1970 - 10, "/home/u/app"),
        session("gemini", "expired", AgentState::working, now.secondsSince1970 - stale),
        session("qwen", "future", AgentState::working, now.secondsSince1970 + 10),
        session("droid", "w3", AgentState::working, now.secondsSince1970 - 60),
    };
    const auto activity = MenuPresentation::autoActivity(sessions, {"claude", "cargo"}, {"claude"}, now, stale, 3);
    // A last event 10 s ahead is listed but not working; equal times keep book order.
    const std::vector<AgentRow> rows{
        {"claude/w2", "claude", "app", true},
        {"codex/w1", "codex", std::nullopt, true},
        {"droid/w3", "droid", std::nullopt, true},
    };
    EXPECT_EQ(activity.rows, rows);
    EXPECT_EQ(activity.more, 2);
    EXPECT_EQ(activity.processes, std::vector<std::string>{"cargo"});

    const auto all = MenuPresentation::autoActivity(sessions, {"claude", "cargo"}, {}, now, stale, 10);
    ASSERT_EQ(all.rows.size(), 5u);
    EXPECT_EQ(all.rows[3], (AgentRow{"qwen/future", "qwen", std::nullopt, false}));
    EXPECT_EQ(all.rows[4], (AgentRow{"claude/old-idle", "claude", "proj", false}));
    EXPECT_EQ(all.more, 0);
    EXPECT_EQ(all.processes, (std::vector<std::string>{"claude", "cargo"}));

    EXPECT_TRUE(MenuPresentation::autoActivity({}, {}, {}, now, stale, 3).isEmpty());
}

TEST(LastPathComponent, Cases) {
    EXPECT_EQ(lastPathComponent("/a/b"), "b");
    EXPECT_EQ(lastPathComponent("/a/b//"), "b");
    EXPECT_EQ(lastPathComponent("/"), "/");
    EXPECT_EQ(lastPathComponent("b"), "b");
    EXPECT_EQ(lastPathComponent(""), "");
}

} // namespace
} // namespace lumivale
