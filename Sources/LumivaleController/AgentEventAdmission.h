// Which coding-agent events enter the controller's queue, decided as each one arrives, so that a
// refused event costs no queued operation and a flood cannot pile operations up behind a slow
// evaluation. The events come from other processes and are not trusted: fixed counting windows
// bound them per admission key (a known agent's name, or "*" shared by every other agent) and for
// all agents together, the table of keys is bounded, and at most waitingLimit admitted events wait
// for their turn. `idle` and `ended` events are counted in no window, and those of a session the
// controller knows (in its book, or with an event of its own waiting) are always admitted and take
// no room among the waiting: the ends of known sessions are a bounded set (the book holds 64
// sessions, the controller folds a session's waiting ends into one), so a flood of made-up ends
// never keeps a user's own session from ending. A pure value: the caller passes the time and says
// which events have started.
#pragma once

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
    static constexpr std::int64_t keyLimit = 120;    // events one key may pass per window
    static constexpr std::int64_t globalLimit = 240; // events all keys together may pass per window
    static constexpr std::size_t keyCapacity = 64;   // keys the table holds
    // Admitted events that may wait for their turn; later ones are refused until the queue
    // catches up (idle and ended events of sessions the controller does not know count here too).
    static constexpr std::size_t waitingLimit = 256;

    struct Verdict {
        // The log line a refusal asks for: the first refusal over a limit in its window, or a
        // refusal while the waiting events are at their limit (at most one line per window).
        enum class Line { none, globalLimit, keyLimit, waitingLimit };

        bool admitted = false;
        // The admitted event takes room among the waiting until started() is called for it.
        bool takesRoom = false;
        Line line = Line::none;
        std::size_t leftOut = 0; // waiting-limit lines left out since the last one
        friend bool operator==(const Verdict&, const Verdict&) = default;
    };

    // An admitted event that takes room waits for its turn until started() is called for it.
    // `knownSession`: the event's session is in the book or has an event waiting.
    Verdict admit(AgentEventKind kind, const std::string& key, Date now, bool knownSession = false);
    // The operation of one admitted event that took room has started.
    void started();
    std::size_t waiting() const { return waiting_; }

private:
    Verdict counted(AgentEventKind kind, const std::string& key, double now);

    std::map<std::string, FixedWindow> keys_;
    std::optional<FixedWindow> global_;
    std::size_t waiting_ = 0;
    LineThrottle waitingLines_{1, window};
};

} // namespace lumivale
