// The controller's intake of coding-agent events, up to the turn of each one's queued operation.
// The events come from other processes and are not trusted: every bound here keeps a runaway or
// hostile sender from flooding the log, the book or the evaluation loop. An event is admitted as
// it arrives (AgentEventAdmission); the intake counts, per session, the events waiting for their
// turn, lets a newer end of a session take the place of its waiting one, drops a waiting end of a
// session it did not know when a counted event needs its room, and writes the intake's log lines,
// bounded per admission key.
#pragma once

#include "LumivaleController/AgentEventAdmission.h"
#include "LumivaleCore/AgentActivityBook.h"
#include "LumivaleCore/AgentEvent.h"
#include "LumivaleCore/Date.h"
#include "LumivaleCore/LineThrottle.h"
#include "Platform/SystemLog/Logger.h"

#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumivale {

class AgentIntake {
public:
    // Lines of admitted agent events per admission key and window: more than a key may pass in
    // counted events, so only a flood of ends meets the bound.
    static constexpr std::size_t eventLineLimit = 256;

    // An admitted event waiting for its turn. A later end of the same session may still replace
    // the event, and an end of a session the controller did not know may be dropped for room.
    struct Slot {
        std::optional<AgentEvent> event; // absent once dropped
        std::string session;
        bool takesRoom = false;
        bool waiting = true; // counted among the waiting until its turn or its drop
    };
    struct Waiting {
        std::shared_ptr<Slot> slot;
    };

    explicit AgentIntake(Logger logger);

    // A coding agent this application knows (one it integrates with, or a watched process): its
    // events are counted under its own name, and it is logged by name.
    static bool isKnownAgent(std::string_view name, const std::vector<std::string>& watchedProcesses);

    // An event arrives: the one to queue, or absent when it was refused (and the refusal logged)
    // or took the place of its session's waiting end.
    std::optional<Waiting> arrive(AgentEvent event, const AgentActivityBook& book, bool knownAgent, Date now);
    // The queued operation of a waiting event has started: the event to apply, absent when it was
    // dropped meanwhile.
    std::optional<AgentEvent> turn(const Waiting& waiting);
    // Whether events of the session (agent "/" session identifier) wait for their turn: the book
    // keeps such a session when it makes room for a new one.
    bool hasWaitingEvents(const std::string& session) const { return waitingSessions_.contains(session); }

    void logEvent(const AgentEvent& event, bool knownAgent, Date now);
    // A new session found the book full of working ones.
    void logFullBook(Date now);

private:
    void logRefusal(const AgentEventAdmission::Verdict& verdict, const std::string& key);
    // The slot no longer waits: its room and its place among its session's waiting events go.
    void release(Slot& slot);
    // Drops the oldest waiting end of a session the controller did not know.
    void dropOldestUnknownEnd();

    // Sessions with agent events waiting for their turn: how many, and the last one when it is an
    // end (a newer end of the session takes its place).
    struct WaitingSession {
        std::size_t events = 0;
        std::shared_ptr<Slot> end;
    };

    Logger logger_;
    AgentEventAdmission admission_;
    std::map<std::string, WaitingSession> waitingSessions_;
    // The waiting ends of sessions the controller did not know, in arrival order (which is the
    // order of their turns): the ones a counted event may take the room of.
    std::deque<std::shared_ptr<Slot>> unknownEnds_;
    std::map<std::string, LineThrottle> eventLines_;
    LineThrottle fullBookLines_{1, AgentEventAdmission::window};
};

} // namespace lumivale
