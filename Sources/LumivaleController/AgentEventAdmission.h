// Which coding-agent events enter the controller's queue, decided as each one arrives, so that a
// refused event costs no queued operation and a flood cannot pile operations up behind a slow
// evaluation. The events come from other processes and are not trusted: fixed counting windows
// bound them for all agents together, per admission key (a known agent's name, or "*" shared by
// every other agent) and, for the sessions of known agents, per session; the tables of windows are
// bounded, and at most waitingLimit admitted events wait for their turn.
//
// A session the book holds is counted in its own window, not its agent's: the agent's window
// counts the sessions the application does not know yet, so made-up sessions posing as an agent
// use up what new sessions of that agent may send, never what the agent's known sessions may.
// `idle` and `ended` events are counted in no window; those of a session the controller knows (in
// its book, or with an event of its own waiting) are always admitted and take no room among the
// waiting: the ends of known sessions are a bounded set (the book holds 64 sessions, the
// controller folds a session's waiting ends into one), so a flood of made-up ends never keeps a
// user's own session from ending. The ends of sessions it does not know take room, but they change
// nothing that matters when their turn comes, so a counted event that finds the room full takes the
// place of the oldest of them instead of being refused. The dropped end's operation still comes,
// ahead of the event that took its room, and applies nothing: at most waitingLimit of them wait on
// top of the waiting events. A pure value: the caller passes the time and the book and says which
// events have started.
#pragma once

#include "LumivaleCore/AgentActivityBook.h"
#include "LumivaleCore/AgentEvent.h"
#include "LumivaleCore/Date.h"
#include "LumivaleCore/FixedWindow.h"
#include "LumivaleCore/LineThrottle.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace lumivale {

class AgentEventAdmission {
public:
    static constexpr double window = 10;             // seconds of every counting window
    static constexpr std::int64_t keyLimit = 120;    // events one key, or one session, may pass per window
    static constexpr std::int64_t globalLimit = 240; // events all keys together may pass per window
    static constexpr std::size_t keyCapacity = 64;   // keys the table holds
    // Windows of sessions the table holds: the book's capacity, as the windows of sessions the book
    // no longer holds make room first.
    static constexpr std::size_t sessionCapacity = AgentActivityBook::capacity;
    // Admitted events that may wait for their turn; later ones are refused until the queue
    // catches up (idle and ended events of sessions the controller does not know count here too).
    static constexpr std::size_t waitingLimit = 256;

    // An event as it arrives, and what the controller knows of its session.
    struct Arrival {
        AgentEventKind kind = AgentEventKind::heartbeat;
        std::string key; // the admission key
        // The session's id (agent "/" session identifier) for a known agent: counted per session.
        std::optional<std::string> session;
        bool booked = false;       // the book holds the session
        bool knownSession = false; // booked, or with an event waiting
    };

    struct Verdict {
        // The log line a refusal asks for: the first refusal over a limit in its window, or a
        // refusal while the waiting events are at their limit (at most one line per window).
        enum class Line { none, globalLimit, keyLimit, sessionLimit, waitingLimit };

        bool admitted = false;
        // The admitted event takes room among the waiting until started() is called for it.
        bool takesRoom = false;
        // The admitted event takes the room of the oldest waiting end of a session the controller
        // did not know: the caller drops that one and calls started() for it.
        bool evicts = false;
        Line line = Line::none;
        std::size_t leftOut = 0; // lines of the same kind left out since the last one
        friend bool operator==(const Verdict&, const Verdict&) = default;
    };

    // An admitted event that takes room waits for its turn until started() is called for it.
    // `endsWaiting`: ends of sessions the controller did not know wait, and one may give its room.
    Verdict admit(const Arrival& arrival, Date now, const AgentActivityBook& book, bool endsWaiting = false);
    // The operation of one admitted event that took room has started, or the event was dropped.
    void started();
    std::size_t waiting() const { return waiting_; }

private:
    Verdict counted(const Arrival& arrival, double now, const AgentActivityBook& book);
    // The session's window, made when there is room for it; absent when there is none.
    FixedWindow* sessionWindow(const std::string& session, double now, const AgentActivityBook& book);

    std::map<std::string, FixedWindow> keys_;
    std::map<std::string, FixedWindow> sessions_;
    std::optional<FixedWindow> global_;
    std::size_t waiting_ = 0;
    LineThrottle waitingLines_{1, window};
    LineThrottle sessionLines_{1, window};
};

} // namespace lumivale
