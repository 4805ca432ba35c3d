// Agent-event intake, commands from URLs and the menu's view of the controller, on virtual time.
#include "ControllerFixture.h"
#include "LumivaleController/Testing/AppControllerProbe.h"
#include "LumivaleController/Testing/EnglishText.h"

#include <algorithm>

namespace lumivale::doubles {
namespace {

// Most tests judge the intake by its log: an event counts as admitted when its line was written.
// The helpers therefore depend on the exact wording of the log, and the counts stop growing where
// the log itself is bounded.
class Intake : public ControllerFixture {
protected:
    // The default kind is heartbeat because the rate limits apply to it, whereas idle and ended
    // events pass them.
    AgentEvent event(std::string agent, std::string session, AgentEventKind kind = AgentEventKind::heartbeat,
                     std::optional<std::string> cwd = std::nullopt) {
        return {.agent = std::move(agent), .sessionID = std::move(session), .kind = kind, .cwd = std::move(cwd)};
    }
    // Needs make() first and a gateway without a delay, since run() expects the operation to
    // finish at once. Tests that hold an operation open call the controller directly and keep the
    // task. A failed assertion in run() leaves that helper, not the calling test.
    void ingest(const AgentEvent& e) { run(controller->ingest(e)); }

    // Events that reached the book, by their log line.
    std::size_t admitted(const std::string& agent) const {
        const auto messages = logSink->messages();
        return static_cast<std::size_t>(std::count_if(messages.begin(), messages.end(), [&](const std::string& m) {
            // The space after the name keeps "tool" from also counting the lines of "tool-a".
            return m.starts_with("Agent event " + agent + " ");
        }));
    }
    // Compares whole lines, so a warning with another count or agent name does not match.
    std::size_t lines(const std::string& text) const {
        const auto messages = logSink->messages();
        return static_cast<std::size_t>(std::count(messages.begin(), messages.end(), text));
    }
};

TEST_F(Intake, OneAgentPassesAHundredTwentyEventsPerFixedWindow) {
    make();
    // No virtual time passes between these events, so all 125 fall into one window: 120 pass, 5
    // are dropped, and the drop is logged once instead of five times.
    for (int i = 0; i < 125; ++i) ingest(event("claude", "s"));
    EXPECT_EQ(admitted("claude"), 120u);
    EXPECT_EQ(lines("Agent claude exceeds 120 events per 10 s; dropping"), 1u);
    // Idle and ended events pass whatever the counts.
    ingest(event("claude", "s", AgentEventKind::idle));
    EXPECT_EQ(admitted("claude"), 121u);
    // The window is fixed to the event that opened it and does not slide. At 9.5 s it is still
    // full, and at exactly 10 s it is over.
    main.advance(9.5);
    ingest(event("claude", "s"));
    EXPECT_EQ(admitted("claude"), 121u);
    main.advance(0.5); // 10 s after the window's start a new one opens
    ingest(event("claude", "s"));
    EXPECT_EQ(admitted("claude"), 122u);

    // The clock set back before the window's start resets it.
    for (int i = 0; i < 130; ++i) ingest(event("claude", "s"));
    // The new window already held one event, so 119 of the 130 pass: 122 + 119 = 241.
    EXPECT_EQ(admitted("claude"), 241u);
    // The clock now stands 90 s before the first window's start, while the current window began 10
    // s after it. Without a reset the agent would stay shut out for 110 s, until the clock had
    // caught up.
    wallOffset = -100;
    ingest(event("claude", "s"));
    EXPECT_EQ(admitted("claude"), 242u);
}

TEST_F(Intake, AFloodOfEventsWaitsInABoundedQueueWhileAnOperationIsUnderWay) {
    // The delay keeps the start suspended in the helper call. Operations behind it have to queue,
    // which is how the tests below build up a backlog too.
    gateway->delay = 5;
    make();
    auto start = controller->start(SessionMode::manual()); // waits for the helper meanwhile
    // The tasks are kept so that the test can check later that each one finishes, those of refused
    // events included.
    std::vector<async::Task<>> flood;
    for (int i = 0; i < 10000; ++i) flood.push_back(controller->ingest(event("claude", "s")));
    // The limit is applied when an event arrives, not when its turn comes. Otherwise all 10000
    // would sit in the queue first.
    EXPECT_EQ(AppControllerProbe::waitingOperations(*controller), 120u) << "refused events are refused on arrival";
    for (int i = 0; i < 10000; ++i)
        flood.push_back(controller->ingest(event("claude", "s" + std::to_string(i), AgentEventKind::ended)));
    // Ended events pass the rate limit, so here the queue's own bound has to stop them: 120
    // heartbeats wait already and 136 ends fill it up to 256.
    EXPECT_EQ(AppControllerProbe::waitingOperations(*controller), AgentEventAdmission::waitingLimit);
    EXPECT_EQ(lines("Agent events arrive faster than they are handled: 256 wait; dropping"), 1u);

    // Far longer than the helper's 5 s, so the start completes and the queue behind it drains.
    main.advance(60);
    EXPECT_TRUE(start.isReady());
    EXPECT_TRUE(std::all_of(flood.begin(), flood.end(), [](const auto& t) { return t.isReady(); }));
    EXPECT_EQ(admitted("claude"), AgentEventAdmission::waitingLimit);
}

TEST_F(Intake, TheUsersOwnEndsLandThroughAFloodOfEndsForMadeUpSessions) {
    make();
    ingest(event("claude", "mine", AgentEventKind::working));
    ingest(event("codex", "other", AgentEventKind::working));
    ASSERT_EQ(controller->activeAgents(now()).size(), 2u);
    // Set after the two working events, because ingest() needs them to finish at once.
    gateway->delay = 5;
    auto start = controller->start(SessionMode::manual()); // waits for the helper meanwhile
    // A runaway hook: ended events for sessions nobody knows, far more than may wait.
    std::vector<async::Task<>> flood;
    for (int i = 0; i < 10000; ++i)
        flood.push_back(controller->ingest(event("claude", "made-up-" + std::to_string(i), AgentEventKind::ended)));
    // The queue is already full of made-up ends at this point. The event gets in because the book
    // holds its session, which has a place beyond the limit.
    auto idle = controller->ingest(event("claude", "mine", AgentEventKind::idle));
    // Ends of one known session fold into one waiting event: the last one counts.
    std::vector<async::Task<>> ends;
    for (int i = 0; i < 1000; ++i)
        ends.push_back(
            controller->ingest(event("codex", "other", i % 2 ? AgentEventKind::ended : AgentEventKind::idle)));
    // The two extra places are one for each known session, claude's and codex's. The thousand
    // codex events take up just one of them.
    EXPECT_LE(AppControllerProbe::waitingOperations(*controller), AgentEventAdmission::waitingLimit + 2);

    main.advance(120);
    EXPECT_TRUE(start.isReady());
    EXPECT_TRUE(idle.isReady());
    EXPECT_TRUE(controller->activeAgents(now()).empty()) << "the user's session ended its work";
    const auto& sessions = controller->agentBook().sessions();
    // The loop ends with i = 999, which is odd and so an ended event. Had an earlier idle event
    // won, the codex session would still be in the book.
    ASSERT_EQ(sessions.size(), 1u) << "codex's last event was an end";
    EXPECT_EQ(sessions.front().sessionID, "mine");
    EXPECT_EQ(sessions.front().state, AgentState::idle);
}

// Floods while an operation is under way, then the user's own agent reports work: auto mode,
// armed and waiting, holds for it once the queue has caught up.
TEST_F(Intake, AFloodOfMadeUpSessionsNeverHidesTheUsersWorkingAgent) {
    struct Case {
        const char* name;
        AgentEventKind flood;     // of made-up sessions of the user's agent, one event each
        int count;                // far more than may wait, or than the agent's window passes
        bool mineKnownBeforehand; // the book holds the user's session (idle) before the flood
    };
    const std::vector<Case> cases{
        {"a new session's working after made-up ends", AgentEventKind::ended, 1000, false},
        {"a new session's working after made-up idles", AgentEventKind::idle, 1000, false},
        {"a known session's working after made-up heartbeats", AgentEventKind::heartbeat, 200, true},
    };
    for (const auto& c : cases) {
        // The previous case left a delay of 5 s behind, and the setup below has to finish without
        // waiting.
        gateway->delay.reset();
        logSink->clear();
        make();
        if (c.mineKnownBeforehand) ingest(event("claude", "mine", AgentEventKind::started));
        // Automatic mode stays armed as long as no agent works. That is the state from which the
        // user's event must bring about a hold.
        run(controller->start(SessionMode::automatic()));
        ASSERT_EQ(controller->status(), AppStatus::armed()) << c.name;
        gateway->delay = 5;
        auto busy = controller->refreshHelper(); // waits for the helper meanwhile
        std::vector<async::Task<>> flood;
        for (int i = 0; i < c.count; ++i)
            flood.push_back(controller->ingest(event("claude", "made-up-" + std::to_string(i), c.flood)));
        // Sent last, when the flood has used up either the queue or the agent's window. It must
        // still get through, whether its session is new or already known.
        auto mine = controller->ingest(event("claude", "mine", AgentEventKind::working));
        EXPECT_LE(AppControllerProbe::waitingOperations(*controller), 2 * AgentEventAdmission::waitingLimit + 2)
            << c.name;

        main.advance(1200);
        ASSERT_TRUE(mine.isReady()) << c.name;
        EXPECT_EQ(controller->status(), AppStatus::holding()) << c.name;
        const auto working = controller->activeAgents(now());
        EXPECT_TRUE(std::any_of(working.begin(), working.end(), [](const AgentActivity& session) {
            return session.sessionID == "mine";
        })) << c.name;
        // Made-up idle events may open sessions in the book, so the book's own bound has to hold
        // as well.
        EXPECT_LE(controller->agentBook().sessions().size(), AgentActivityBook::capacity) << c.name;
        // The next case replaces the controller, so the loop is stopped and waiting operations get
        // time to finish first, as in TearDown.
        controller->stopLoop();
        main.advance(3600);
    }
}

// Uses the admission and a book directly, without a controller. The fixed time keeps every arrival
// in the same window.
TEST(AgentEventAdmission, ASessionTheBookHoldsAlwaysGetsAWindowOfItsOwn) {
    AgentEventAdmission admission;
    AgentActivityBook book;
    const Date now{1000};
    // An idle event is enough to put the session in the book, and being in the book is what earns
    // it a window.
    book.apply({.agent = "claude", .sessionID = "mine", .kind = AgentEventKind::idle}, now);
    // One flag sets both booked and knownSession, so an arrival is either wholly known or wholly
    // made up. All arrivals share the key "claude" and differ in their session.
    const auto arrival = [](const std::string& session, bool booked) {
        return AgentEventAdmission::Arrival{.kind = AgentEventKind::heartbeat,
                                            .key = "claude",
                                            .session = "claude/" + session,
                                            .booked = booked,
                                            .knownSession = booked};
    };
    // Made-up sessions fill the table of session windows.
    for (std::size_t i = 0; i < AgentEventAdmission::sessionCapacity; ++i)
        ASSERT_TRUE(admission.admit(arrival("made-up-" + std::to_string(i), false), now, book).admitted);
    // The user's session takes the place of one of theirs, and its own window bounds it.
    int admitted = 0;
    for (int i = 0; i < 130; ++i) admitted += admission.admit(arrival("mine", true), now, book).admitted ? 1 : 0;
    // Exactly the limit passes: the earlier made-up events are not charged to this session, and it
    // gets no free pass beyond its own window.
    EXPECT_EQ(admitted, AgentEventAdmission::keyLimit);
}

TEST_F(Intake, AFloodOfEndsWritesABoundedLogThatSaysWhatItLeftOut) {
    make();
    ingest(event("claude", "mine", AgentEventKind::working));
    // Ends pass the rate limit, so all of these are handled. What must stay bounded is the number
    // of lines they write.
    for (int i = 0; i < 10000; ++i) ingest(event("claude", "made-up-" + std::to_string(i), AgentEventKind::ended));
    for (int i = 0; i < 500; ++i) ingest(event("tool", "made-up-" + std::to_string(i), AgentEventKind::ended));
    EXPECT_EQ(admitted("claude"), AgentIntake::eventLineLimit);
    // The limit claude has used up does not count against "tool", which still gets all its lines.
    EXPECT_EQ(admitted("tool"), AgentIntake::eventLineLimit) << "unknown agents share their own bound";
    main.advance(10);
    ingest(event("claude", "mine", AgentEventKind::idle));
    // Claude had 1 working and 10000 ended events in the first window. 256 of them were written,
    // which leaves 9745, and the first line of the next window reports that number.
    EXPECT_EQ(logSink->messages().back(), "Agent event claude idle session mine cwd - (9745 like it left out)");
    // The missing lines concern the log alone: the idle event itself reached the book.
    EXPECT_TRUE(controller->activeAgents(now()).empty());
}

TEST_F(Intake, UnknownAgentsShareOneLimitAndAllAgentsTogetherTwoHundredForty) {
    make();
    for (int i = 0; i < 70; ++i) ingest(event("tool-a", "s"));
    for (int i = 0; i < 70; ++i) ingest(event("tool-b", "s"));
    // Both names count against one shared limit, logged as "*": the 70 events of tool-a leave room
    // for 50 of tool-b.
    EXPECT_EQ(admitted("tool-a") + admitted("tool-b"), 120u);
    EXPECT_EQ(lines("Agent * exceeds 120 events per 10 s; dropping"), 1u);

    main.advance(10);
    // Claude and codex each stay within their own 120 but together use up the common 240. Gemini
    // and qwen are then refused although they have sent nothing before.
    for (int i = 0; i < 120; ++i) ingest(event("claude", "s"));
    for (int i = 0; i < 120; ++i) ingest(event("codex", "s"));
    ingest(event("gemini", "s"));
    ingest(event("qwen", "s"));
    EXPECT_EQ(admitted("gemini") + admitted("qwen"), 0u);
    EXPECT_EQ(lines("Agents exceed 240 events per 10 s together; dropping"), 1u);
    // An end passes the common limit too, so a session can finish while others are flooding.
    ingest(event("gemini", "s", AgentEventKind::ended));
    EXPECT_EQ(admitted("gemini"), 1u);
}

TEST_F(Intake, AtMostSixtyFourAdmissionKeysUntilTheirWindowsRunOut) {
    settingsStore->stored.autoModeProcesses.clear();
    settingsStore->stored.agentStaleTimeout = 60; // so that the book makes room for the late agent
    // Names from this list count as agents with a key of their own, even though the events spell
    // them in lower case. Unlisted names would all share one key and never reach 64.
    for (int i = 0; i < 70; ++i) settingsStore->stored.autoModeProcesses.push_back("Proc" + std::to_string(i));
    make();
    for (int i = 0; i < 64; ++i) ingest(event("proc" + std::to_string(i), "s"));
    // This would be the 65th key, so it is refused even though proc64 has not used any of its own
    // limit.
    ingest(event("proc64", "s"));
    EXPECT_EQ(admitted("proc64"), 0u);
    ingest(event("proc0", "s")); // a key already held still counts
    EXPECT_EQ(admitted("proc0"), 2u);
    // 61 s is past both the 10 s windows, which frees the keys, and the stale timeout of 60 s,
    // which frees the book.
    main.advance(61);
    ingest(event("proc64", "s"));
    EXPECT_EQ(admitted("proc64"), 1u);
}

TEST_F(Intake, AFullBookMakesRoomByDroppingTheLongestIdleSessionButNeverAWorkingOne) {
    auto& c = make();
    // 62 working sessions, then two idle ones with the same last event.
    for (int i = 0; i < 62; ++i) ingest(event("x", "w" + std::to_string(i), AgentEventKind::working));
    main.advance(1);
    ingest(event("x", "idle1", AgentEventKind::idle));
    ingest(event("x", "idle2", AgentEventKind::idle));
    ASSERT_EQ(c.agentBook().sessions().size(), 64u);

    // An ended event for a session the book does not hold changes nothing.
    const auto before = c.agentBook().sessions();
    // The copy in before is needed for the comparison, since the book's list changes in place.
    ingest(event("x", "stranger", AgentEventKind::ended));
    EXPECT_EQ(c.agentBook().sessions(), before);

    ingest(event("x", "new", AgentEventKind::working));
    // A reference to the book's own list, so holds() also sees the changes made by the events
    // further down.
    const auto& sessions = c.agentBook().sessions();
    ASSERT_EQ(sessions.size(), 64u);
    const auto holds = [&](const std::string& id) {
        return std::any_of(sessions.begin(), sessions.end(), [&](const AgentActivity& s) { return s.sessionID == id; });
    };
    // Both idle sessions have the same last event time, and the one that entered the book first
    // has to go.
    EXPECT_FALSE(holds("idle1"));
    EXPECT_TRUE(holds("idle2"));
    EXPECT_TRUE(holds("new"));

    // Takes the place of idle2. The book then holds 62 + 2 = 64 working sessions and has none left
    // to give up.
    ingest(event("x", "new2", AgentEventKind::working));
    EXPECT_FALSE(holds("idle2"));
    // No idle session remains, so the newcomer is dropped and logged, and the working ones stay.
    ingest(event("x", "new3", AgentEventKind::working));
    EXPECT_FALSE(holds("new3"));
    EXPECT_EQ(lines("Agent event dropped: 64 sessions are working"), 1u);
    // Updates of sessions it holds still pass.
    ingest(event("x", "w0", AgentEventKind::idle));
    EXPECT_EQ(c.agentBook().sessions().size(), 64u);
}

TEST_F(Intake, AgentFoldersAreSanitizedBeforeTheyAreStoredOrLogged) {
    auto& c = make();
    // The folder consists of an escape, a text direction override and a bell. Nothing is left
    // after sanitizing, so the book stores no folder and the log shows a dash.
    ingest(event("tool", "s", AgentEventKind::working, std::string("\x1b\u202e\x07")));
    ASSERT_EQ(c.agentBook().sessions().size(), 1u);
    EXPECT_EQ(c.agentBook().sessions()[0].cwd, std::nullopt);
    EXPECT_EQ(lines("Agent event tool working session s cwd -"), 1u);
    // Here the rest of the path is readable, so the event keeps its folder and loses just the
    // escape. In the literal, the p after \x1b ends the hex escape; a hex digit there would become
    // part of it.
    ingest(event("tool", "t", AgentEventKind::working, std::string("/home/u/my\x1bproj/")));
    EXPECT_EQ(admitted("tool"), 2u);
    EXPECT_NE(logSink->messages().back().find("cwd "), std::string::npos);
    EXPECT_EQ(logSink->messages().back().find('\x1b'), std::string::npos);
}

// The calls to the snapshot provider serve as the count of evaluations.
TEST_F(Intake, TheFirstEventOfAKnownAgentRunsAnEvaluation) {
    auto& c = make();
    ingest(event("tool", "s", AgentEventKind::heartbeat));
    EXPECT_TRUE(snapshots->calls.empty()) << "unknown agents wait for the next tick";
    EXPECT_TRUE(c.hookSeenAgents().empty());
    ingest(event("claude", "s", AgentEventKind::idle));
    EXPECT_EQ(snapshots->calls.size(), 1u) << "the working set did not change, but the agent is new";
    EXPECT_EQ(c.hookSeenAgents(), std::set<std::string>{"claude"});
    ingest(event("claude", "s", AgentEventKind::idle));
    EXPECT_EQ(snapshots->calls.size(), 1u) << "nothing changed";
    ingest(event("claude", "s", AgentEventKind::working));
    EXPECT_EQ(snapshots->calls.size(), 2u) << "the working set changed";
}

// With the watched processes cleared, the agent's hook is the one thing that can start a hold.
TEST_F(Intake, AHookStartOfAnArmedAutoSessionPostsOneNoticePerInterval) {
    settingsStore->stored.hookIntegratedAgents = {"claude"};
    settingsStore->stored.autoModeProcesses.clear();
    auto& c = make();
    // Being listed in the settings is not enough: an agent becomes effective once an event from it
    // has arrived.
    EXPECT_TRUE(c.effectiveHookAgents().empty());
    run(c.toggleAuto());
    ASSERT_TRUE(c.session().state.isArmed());
    ingest(event("claude", "s1", AgentEventKind::working, "/home/u/lumivale"));
    EXPECT_EQ(c.effectiveHookAgents(), std::vector<std::string>{"claude"});
    ASSERT_TRUE(c.session().state.isHolding());
    ASSERT_EQ(notifier->ids(), std::vector<std::string>{"started.hook"});
    EXPECT_EQ(notifier->posted[0].title, doubles::englishText().tr("notify.started.title"));
    EXPECT_EQ(
        notifier->posted[0].body,
        doubles::englishText().format("notify.started.hookIn", std::string("Claude Code"), std::string("lumivale")));

    // Back to armed, then a new start within 900 s: no second notice.
    c.editSettings([](Settings& s) { s.autoModeGracePeriod = 0; });
    // Without a grace period the next tick ends the hold, which puts the session back to armed.
    // Only a new change from armed to holding could post again, and no virtual time has passed
    // since the first notice.
    ingest(event("claude", "s1", AgentEventKind::idle));
    run(c.tick());
    ASSERT_TRUE(c.session().state.isArmed());
    ingest(event("claude", "s1", AgentEventKind::working));
    ASSERT_TRUE(c.session().state.isHolding());
    EXPECT_EQ(notifier->posted.size(), 1u);
}

TEST_F(Intake, WithNotificationsOffTheHookStartStillRestartsTheInterval) {
    settingsStore->stored.hookIntegratedAgents = {"codex"};
    settingsStore->stored.notifyOnEnd = false;
    settingsStore->stored.autoModeGracePeriod = 0;
    auto& c = make();
    run(c.toggleAuto());
    // This start at 0 s posts nothing but still begins the 900 s interval.
    ingest(event("codex", "s", AgentEventKind::working));
    ASSERT_TRUE(c.session().state.isHolding());
    EXPECT_TRUE(notifier->posted.empty());

    c.editSettings([](Settings& s) { s.notifyOnEnd = true; });
    main.advance(600);
    ingest(event("codex", "s", AgentEventKind::idle));
    // Idle, tick and working together make a new start: the tick has to take the session back to
    // armed before work can start it again.
    run(c.tick());
    ingest(event("codex", "s", AgentEventKind::working));
    ASSERT_TRUE(c.session().state.isHolding());
    EXPECT_TRUE(notifier->posted.empty()) << "600 s after the suppressed notice";
    // Now 901 s after the first start. The start at 600 s must not have restarted the interval, or
    // just 301 s would have passed and this one would stay silent too.
    main.advance(301);
    ingest(event("codex", "s", AgentEventKind::idle));
    run(c.tick());
    ingest(event("codex", "s", AgentEventKind::working));
    EXPECT_EQ(notifier->ids(), std::vector<std::string>{"started.hook"});
    // The events carry no folder, so the text is the one without a place.
    EXPECT_EQ(notifier->posted[0].body, doubles::englishText().format("notify.started.hook", std::string("Codex CLI")));
}

using URLCommands = ControllerFixture;

TEST_F(URLCommands, EachCommandRunsItsControllerOperation) {
    auto& c = make();
    run(c.performAndWait(LumivaleCommand::timer(45), "Terminal", AppController::CommandSource::url));
    // No virtual time passes during the command, so the end can be compared exactly: 45 minutes
    // are 2700 s from now.
    EXPECT_EQ(c.session().mode, SessionMode::timed(now() + 45 * 60));
    EXPECT_EQ(c.startOutcome(), StartOutcome::started());
    EXPECT_EQ(c.timerSelection(30, {30, 60, 0}), std::nullopt) << "45 minutes is no preset";
    EXPECT_EQ(notifier->ids(), std::vector<std::string>{"started.external"});
    run(c.performAndWait(LumivaleCommand::on(), "Terminal", AppController::CommandSource::url));
    // Had the command started a session of its own, the mode would be manual and the timer lost.
    EXPECT_EQ(c.session().mode.kind(), SessionModeKind::timed) << "on leaves an active session alone";
    run(c.performAndWait(LumivaleCommand::off(), "ignored", AppController::CommandSource::url));
    EXPECT_FALSE(c.isActive());
    EXPECT_EQ(c.startOutcome(), StartOutcome::ended(SessionEndReason::userStopped()));
    run(c.performAndWait(LumivaleCommand::setAuto(true), std::nullopt, AppController::CommandSource::url));
    EXPECT_TRUE(c.isAutoMode());
    // Automatic mode is on at this point, and the command turns it off: it switches back and
    // forth, unlike setAuto, which names the wanted state.
    run(c.performAndWait(LumivaleCommand::automatic(), std::nullopt, AppController::CommandSource::url));
    EXPECT_FALSE(c.isActive());
    run(c.performAndWait(LumivaleCommand::toggle(), std::nullopt, AppController::CommandSource::url));
    EXPECT_EQ(c.session().mode, SessionMode::manual());
    // A manual session has no end and selects the entry 0.
    EXPECT_EQ(c.timerSelection(30, {30, 60, 0}), 0);
    // Without minutes the command leaves the session in manual mode.
    run(c.performAndWait(LumivaleCommand::timer(), std::nullopt, AppController::CommandSource::url));
    EXPECT_EQ(c.session().mode, SessionMode::manual());
}

TEST_F(URLCommands, StartOutcomeAfterARefusedStart) {
    // The helper has to fail before the command runs. The failed connection is then reported as a
    // missing helper, not as an ended session.
    gateway->failAll(HelperErrorCode::connectionFailed);
    auto& c = make();
    run(c.performAndWait(LumivaleCommand::on(), std::nullopt, AppController::CommandSource::url));
    EXPECT_EQ(c.startOutcome(), StartOutcome::helperMissing());
}

TEST_F(URLCommands, StartOutcomeOfASessionTheEngineEndedAtOnce) {
    // Replaces the fixture's 90 % on mains power, with which the session would go on. The start
    // itself succeeds here, so the outcome is an end with its reason and not a refusal.
    snapshots->reading.isOnAC = false;
    snapshots->reading.batteryPercent = 5;
    auto& c = make();
    run(c.performAndWait(LumivaleCommand::on(), std::nullopt, AppController::CommandSource::url));
    EXPECT_EQ(c.startOutcome(), StartOutcome::ended(SessionEndReason::batteryFloor(5)));
}

TEST_F(URLCommands, AutoActivityReadsTheBookAndTheWatchedProcesses) {
    auto& c = make();
    run(c.ingest({.agent = "tool", .sessionID = "s", .kind = AgentEventKind::working, .cwd = "/w/app"}));
    const auto shown = c.autoActivity(now());
    ASSERT_EQ(shown.rows.size(), 1u);
    // The row's id joins agent and session, an unknown agent shows its raw name, and the folder is
    // cut to its last part, so /w/app becomes app.
    EXPECT_EQ(shown.rows[0], (MenuPresentation::AgentRow{"tool/s", "tool", "app", true}));
    EXPECT_TRUE(shown.processes.empty());
}

} // namespace
} // namespace lumivale::doubles
