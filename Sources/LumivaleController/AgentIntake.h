// The controller's intake of coding-agent events, up to the turn of each one's queued operation.
// The events come from other processes and are not trusted: every bound here keeps a runaway or
// hostile sender from flooding the log, the book or the evaluation loop. An event is admitted as
// it arrives (AgentEventAdmission); the intake counts, per session, the events waiting for their
// turn, lets a newer end of a session take the place of its waiting one, and writes the intake's
// log lines, bounded per admission key.
#pragma once

#include "LumivaleController/AgentEventAdmission.h"
#include "LumivaleCore/AgentActivityBook.h"
#include "LumivaleCore/AgentEvent.h"
#include "LumivaleCore/Date.h"
#include "LumivaleCore/LineThrottle.h"
#include "Platform/SystemLog/Logger.h"

#include <cstddef>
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
    // what `event` holds.
    struct Waiting {
        std::shared_ptr<AgentEvent> event;
        std::string session;
        bool takesRoom = false;
    };

    explicit AgentIntake(Logger logger);

    // A coding agent this application knows (one it integrates with, or a watched process): its
    // events are counted under its own name, and it is logged by name.
    static bool isKnownAgent(std::string_view name, const std::vector<std::string>& watchedProcesses);

    // An event arrives: the one to queue, or absent when it was refused (and the refusal logged)
    // or took the place of its session's waiting end.
    std::optional<Waiting> arrive(AgentEvent event, const AgentActivityBook& book, bool knownAgent, Date now);
    // The queued operation of a waiting event has started.
    void turn(const Waiting& waiting);

    void logEvent(const AgentEvent& event, bool knownAgent, Date now);
    // A new session found the book full of working ones.
    void logFullBook(Date now);

private:
    void logRefusal(const AgentEventAdmission::Verdict& verdict, const std::string& key);

    // Sessions with agent events waiting for their turn: how many, and the last one when it is an
    // end (a newer end of the session takes its place).
    struct WaitingSession {
        std::size_t events = 0;
        std::shared_ptr<AgentEvent> end;
    };

    Logger logger_;
    AgentEventAdmission admission_;
    std::map<std::string, WaitingSession> waitingSessions_;
    std::map<std::string, LineThrottle> eventLines_;
    LineThrottle fullBookLines_{1, AgentEventAdmission::window};
};

} // namespace lumivale
