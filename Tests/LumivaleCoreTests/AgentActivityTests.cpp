/*
 * Follows an agent's report from a JSON object into a validated AgentEvent, through
 * AgentActivityBook into one AgentActivity per session, and back out as JSON. The helpers
 * fromInfo, event and fullBook build the inputs, and time is passed in as plain Date values, so
 * windows and timeouts are tried at their exact edges without a clock. The order of calls matters
 * in the book cases: entries keep the place of their first event, and that place decides between
 * equally old ones. Where a call must change nothing, the book is compared with a copy taken
 * before it.
 */
#include "LumivaleCore/AgentActivityBook.h"
#include "LumivaleCore/AgentActivityCoding.h"
#include "LumivaleCore/AgentEvent.h"
#include "LumivaleCore/AgentEventCoding.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace lumivale {
namespace {

// An empty optional means the whole report was refused. Taking a json::Value lets the tests pass
// brace lists directly.
std::optional<AgentEvent> fromInfo(const json::Value& info) { return agentEventFromUserInfo(info); }

TEST(AgentEvent, BuildsFromUserInfoWithLoweredAgent) {
    // Lowering applies to the agent name alone. The session is kept untrimmed, because its spaces
    // are part of what tells it from other sessions.
    const auto event = fromInfo({{"agent", "Codex"}, {"session", " s 1 "}, {"event", "working"}});
    ASSERT_TRUE(event);
    EXPECT_EQ(*event, (AgentEvent{"codex", " s 1 ", AgentEventKind::working, std::nullopt}));
    // Three members, not four: an absent working folder is left out.
    EXPECT_EQ(event->userInfo().size(), 3u);
    EXPECT_EQ(fromInfo(json::Value(event->userInfo())), event);
}

TEST(AgentEventKind, AllCasesInOrderWithExactRawValues) {
    const std::string_view texts[] = {"started", "working", "heartbeat", "idle", "ended"};
    // This has to be an ASSERT, because the loop below indexes allAgentEventKinds by the positions
    // of texts.
    ASSERT_EQ(allAgentEventKinds.size(), std::size(texts));
    for (std::size_t i = 0; i < std::size(texts); ++i) {
        EXPECT_EQ(rawValue(allAgentEventKinds[i]), texts[i]);
        EXPECT_EQ(agentEventKindFromRawValue(texts[i]), allAgentEventKinds[i]);
    }
    // Matching is case-sensitive, so a capital letter is enough to make the kind unknown.
    EXPECT_EQ(agentEventKindFromRawValue("Idle"), std::nullopt);
}

TEST(AgentEvent, RefusesUnacceptableUserInfo) {
    const std::string agent32(32, 'a'), session200(200, 's');
    // Both limits are inclusive: 32 characters of agent name and 200 of session pass here, while
    // 33 and 201 are among the refused ones below.
    EXPECT_TRUE(fromInfo({{"agent", agent32}, {"session", session200}, {"event", "idle"}}));
    // Each entry spoils one thing and leaves the rest acceptable, so a failure points at one rule:
    // the kind's case, a missing, empty or overlong session, an overlong agent name, a space or a
    // non-ASCII letter in it, a wrong JSON type, and last an array in place of the object.
    const json::Value bad[] = {
        {{"agent", "claude"}, {"session", "s"}, {"event", "Working"}},
        {{"agent", "claude"}, {"event", "working"}},
        {{"agent", "claude"}, {"session", ""}, {"event", "working"}},
        {{"agent", "claude"}, {"session", std::string(201, 's')}, {"event", "working"}},
        {{"agent", std::string(33, 'a')}, {"session", "s"}, {"event", "working"}},
        {{"agent", "my agent"}, {"session", "s"}, {"event", "working"}},
        {{"agent", "cl\xc3\xa4ude"}, {"session", "s"}, {"event", "working"}},
        {{"agent", 7}, {"session", "s"}, {"event", "working"}},
        {{"agent", "claude"}, {"session", {"s"}}, {"event", "working"}},
        json::Value::array(),
    };
    for (const auto& info : bad) EXPECT_FALSE(fromInfo(info)) << info.dump();
}

TEST(AgentEvent, WorkingFolderIsKeptOnlyWhenAcceptable) {
    auto cwdOf = [](json::Value cwd) {
        // The other three members are acceptable, so an event comes back in each call. A bad
        // folder costs the folder alone, not the event.
        return fromInfo({{"agent", "claude"}, {"session", "s"}, {"event", "idle"}, {"cwd", std::move(cwd)}})->cwd;
    };
    EXPECT_EQ(cwdOf(std::string(1024, 'd')), std::string(1024, 'd'));
    EXPECT_EQ(cwdOf(std::string(1025, 'd')), std::nullopt);
    EXPECT_EQ(cwdOf(""), std::nullopt);
    EXPECT_EQ(cwdOf(12), std::nullopt);
    // 1024 characters of two scalars each (e + combining acute) are within the limit.
    std::string combining;
    // Each round adds three bytes, so the string ends up 3072 bytes long. It passes because the
    // limit counts neither bytes nor scalars but what a reader sees as one character.
    for (int i = 0; i < 1024; ++i) combining += "e\xcc\x81";
    EXPECT_EQ(cwdOf(combining), combining);
}

// The name check judges the text as it stands. Lowering happens while the user info is read, which
// is why "Claude" fails the check but passes through fromInfo.
TEST(AgentEvent, AgentNameRuleDoesNotLowercase) {
    EXPECT_TRUE(AgentEvent::isValidAgentName("kiro-cli_2"));
    EXPECT_FALSE(AgentEvent::isValidAgentName("Claude"));
    EXPECT_FALSE(AgentEvent::isValidAgentName(""));
    EXPECT_TRUE(fromInfo({{"agent", "Claude"}, {"session", "s"}, {"event", "ended"}}));
}

// Builds the event directly, without the checks of fromInfo. The agent is fixed, so the session
// alone tells the entries of a book apart.
AgentEvent event(std::string session, AgentEventKind kind, std::optional<std::string> cwd = std::nullopt) {
    return AgentEvent{"claude", std::move(session), kind, std::move(cwd)};
}

TEST(AgentActivityBook, AppliesEventsToSessions) {
    AgentActivityBook book;
    book.apply(event("s1", AgentEventKind::working, "/w"), Date{100});
    book.apply(event("s2", AgentEventKind::started), Date{101});
    book.apply(event("s1", AgentEventKind::idle), Date{150});
    ASSERT_EQ(book.sessions().size(), 2u);
    // The idle event named no folder, and "/w" from the first event stays. The last event moves to
    // 150 while the first sighting remains 100.
    EXPECT_EQ(book.sessions()[0], (AgentActivity{"claude", "s1", "/w", AgentState::idle, Date{150}, Date{100}}));
    EXPECT_EQ(book.sessions()[0].id(), "claude/s1");
    book.apply(event("s2", AgentEventKind::heartbeat), Date{160});
    // A heartbeat is enough to make a session working; s2 had no working event before.
    EXPECT_EQ(book.sessions()[1].state, AgentState::working);

    const AgentActivityBook before = book;
    // An end for a session the book does not hold must not create an entry.
    book.apply(event("unknown", AgentEventKind::ended), Date{170});
    EXPECT_EQ(book, before);
    book.apply(event("s1", AgentEventKind::ended), Date{170});
    ASSERT_EQ(book.sessions().size(), 1u);
    EXPECT_EQ(book.sessions()[0].sessionID, "s2");
}

TEST(AgentActivityBook, EvictsTheOldestLastEventBeyondCapacity) {
    AgentActivityBook book;
    book.apply(event("tie-a", AgentEventKind::working), Date{5});
    book.apply(event("tie-b", AgentEventKind::working), Date{5});
    // 62 sessions from 12 s onwards join the two at 5 s, which fills the book to 64 with the tied
    // pair as its oldest.
    for (int i = 2; i < 64; ++i) book.apply(event("s" + std::to_string(i), AgentEventKind::working), Date{10.0 + i});
    ASSERT_EQ(book.sessions().size(), 64u);
    book.apply(event("new", AgentEventKind::working), Date{1000});
    ASSERT_EQ(book.sessions().size(), 64u);
    EXPECT_EQ(book.sessions()[0].sessionID, "tie-b"); // of two equally old sessions the earlier one went
    EXPECT_EQ(book.sessions().back().sessionID, "new");
}

// A full book of an untrusted sender's sessions: 62 working ones, a stale working one and an idle
// one, the last two equally silent.
AgentActivityBook fullBook() {
    // 1 + 1 + 62 entries reach the capacity. "stale" goes in before "idle" at the same instant, so
    // it is the first of the two equals.
    AgentActivityBook book;
    book.apply(event("stale", AgentEventKind::working), Date{10});
    book.apply(event("idle", AgentEventKind::idle), Date{10});
    for (int i = 0; i < 62; ++i) book.apply(event("w" + std::to_string(i), AgentEventKind::working), Date{1000});
    return book;
}

TEST(AgentActivityBook, ANewSessionOfAFullBookPushesOnlyIdleOnesOut) {
    // At 1100 "stale" has been silent for 1090 s, beyond this timeout, but the w sessions for just
    // 100 s.
    constexpr double staleTimeout = 600;
    AgentActivityBook book = fullBook();
    ASSERT_EQ(book.sessions().size(), AgentActivityBook::capacity);
    // Captures the book by reference, so each call sees its current content.
    const auto holds = [&](const std::string& id) {
        return std::any_of(book.sessions().begin(), book.sessions().end(),
                           [&](const AgentActivity& s) { return s.sessionID == id; });
    };
    // Working but silent past the stale timeout counts as idle; of two equals the first goes.
    ASSERT_TRUE(book.applyKeepingWorking(event("n1", AgentEventKind::working), Date{1100}, staleTimeout));
    EXPECT_FALSE(holds("stale"));
    EXPECT_TRUE(holds("idle"));
    ASSERT_TRUE(book.applyKeepingWorking(event("n2", AgentEventKind::started), Date{1100}, staleTimeout));
    EXPECT_FALSE(holds("idle"));
    EXPECT_EQ(book.sessions().size(), AgentActivityBook::capacity);

    // Every session working: a newcomer is refused and nothing changes, but what the book already
    // holds still gets its events, and an end needs no room.
    book.apply(event("n2", AgentEventKind::working), Date{1100});
    const AgentActivityBook before = book;
    EXPECT_FALSE(book.applyKeepingWorking(event("n3", AgentEventKind::working), Date{1100}, staleTimeout));
    EXPECT_EQ(book, before);
    EXPECT_TRUE(book.applyKeepingWorking(event("n3", AgentEventKind::ended), Date{1100}, staleTimeout));
    EXPECT_EQ(book, before);
    // An event for a held session is applied in place. w0 is at the front because the two entries
    // before it were pushed out.
    EXPECT_TRUE(book.applyKeepingWorking(event("w0", AgentEventKind::idle), Date{1100}, staleTimeout));
    EXPECT_EQ(book.sessions().size(), AgentActivityBook::capacity);
    EXPECT_EQ(book.sessions()[0].sessionID, "w0");
    EXPECT_EQ(book.sessions()[0].state, AgentState::idle);
}

TEST(AgentActivityBook, HookStartNoticesArePacedAlsoAcrossAClockSetBack) {
    AgentActivityBook book;
    EXPECT_TRUE(book.takeHookStartNotice(Date{1000}));
    // Notices are 900 s apart, with the bound included: 1000 + 900 = 1900. The refused call at
    // 1899 does not restart the wait.
    EXPECT_FALSE(book.takeHookStartNotice(Date{1899}));
    EXPECT_TRUE(book.takeHookStartNotice(Date{1900}));
    EXPECT_FALSE(book.takeHookStartNotice(Date{100})) << "a notice in the future holds the next one off";
    EXPECT_FALSE(book.takeHookStartNotice(Date{2799}));
    EXPECT_TRUE(book.takeHookStartNotice(Date{2800}));
}

TEST(AgentActivityBook, PruneAndActivityWindows) {
    AgentActivityBook book;
    book.apply(event("day", AgentEventKind::working), Date{0});
    book.apply(event("older", AgentEventKind::working), Date{-0.5});
    book.apply(event("future", AgentEventKind::working), Date{200000});
    // "day" is exactly 86400 s old and stays, "older" exceeds that by half a second and goes, and
    // an entry dated in the future is kept.
    book.prune(Date{86400});
    ASSERT_EQ(book.sessions().size(), 2u);
    EXPECT_EQ(book.sessions()[0].sessionID, "day");

    const AgentActivity working{"claude", "s", std::nullopt, AgentState::working, Date{1000}, Date{1000}};
    EXPECT_TRUE(working.isActive(Date{995}, 1800)); // 5 s in the future still counts
    EXPECT_FALSE(working.isActive(Date{994.99}, 1800));
    EXPECT_FALSE(working.isActive(Date{2800}, 1800)); // exactly the stale timeout
    EXPECT_TRUE(working.isActive(Date{2799.9}, 1800));
    AgentActivity idle = working;
    idle.state = AgentState::idle;
    EXPECT_FALSE(idle.isActive(Date{1000}, 1800));
    // "day" was heard 100 s ago and counts. "future" lies 199900 s ahead, far beyond the 5 s
    // allowed.
    EXPECT_EQ(book.active(Date{100}, 1800).size(), 1u);
}

TEST(AgentActivity, JSONRequiresEveryKeyButCwd) {
    const AgentActivity activity{"claude", "s", std::nullopt, AgentState::working, Date{1772399700}, Date{1772399700}};
    const json::Value encoded = toJSON(activity, json::DateCoding::iso8601);
    // The absent folder has no key at all, and the keys come out in alphabetical order.
    EXPECT_EQ(json::writeCompact(encoded), R"({"agent":"claude","firstSeen":"2026-03-01T21:15:00Z",)"
                                           R"("lastEvent":"2026-03-01T21:15:00Z","sessionID":"s","state":"working"})");
    EXPECT_EQ(agentActivityFromJSON(encoded, json::DateCoding::iso8601), activity);
    json::Value missing = encoded;
    // A missing required key makes the decoder throw instead of filling in a default.
    missing.erase("firstSeen");
    EXPECT_THROW(agentActivityFromJSON(missing, json::DateCoding::iso8601), json::DecodingError);
}

} // namespace
} // namespace lumivale
