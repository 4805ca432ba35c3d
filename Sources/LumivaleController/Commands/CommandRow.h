// The users' commands from every road (the command line, URLs, the hot key, the popover, the
// desktop actions), waiting in one row in the order they came. They run one after another as fast
// as they finish while they stay within a budget of `burst` at once and `perSecond` after it: the
// helper grants each client twenty requests at once and two a second after, a command makes at
// most one lease request, and the loop needs a few of its own. Past `limit` waiting, and whenever
// the budget makes the next one wait, the waiting commands fold into one (CommandFold) that leads
// where they would have led, so a flood costs one run per token and any row ends where running it
// in order ends. A command whose caller waits to read how it turned out (a desktop action's answer)
// closes its fold: nothing that comes later folds into it. A pure value: the caller passes the
// time and runs what it takes out.
#pragma once

#include "LumivaleController/Commands/CommandFold.h"
#include "LumivaleCore/MonotonicInstant.h"
#include "LumivaleCore/TokenBucket.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

namespace lumivale {

class CommandRow {
public:
    static constexpr double burst = 20;
    static constexpr double perSecond = 1.5;
    // At most this many commands wait one by one; later ones fold into the last. Each awaited
    // command may keep one more apart, and their callers bound how many wait at once.
    static constexpr std::size_t limit = 64;

    // Names an awaited command, to tell its caller once it has run.
    using Ticket = std::uint64_t;

    struct Next {
        CommandFold command;
        std::optional<Ticket> ticket; // the awaited command the fold ends with
    };

    // A command joins the row: at its end, or folded into the last one past the limit or while the
    // budget holds the row back (unless the last one is awaited).
    void add(CommandFold command);
    // The same for a command whose caller waits for it: it may fold into what waits before it,
    // never with what comes after it, so running its fold leaves the session where it leads.
    Ticket addAwaited(CommandFold command);
    // Absent when the next command may run now (it takes a token of the budget); otherwise the
    // seconds until the next token, after what waits has been folded into one run per awaited
    // command (and one for those after the last awaited one).
    std::optional<double> pauseBeforeNext(MonotonicInstant now);
    // The first waiting command, taken out of the row.
    std::optional<Next> takeNext();
    void clear() { waiting_.clear(); }

    bool empty() const { return waiting_.empty(); }
    std::size_t size() const { return waiting_.size(); }

private:
    void join(CommandFold command, std::optional<Ticket> ticket);

    std::deque<Next> waiting_;
    // The budget ran out: newcomers fold into the last waiting command until it runs.
    bool folding_ = false;
    TokenBucket budget_{burst, perSecond};
    Ticket nextTicket_ = 1;
};

} // namespace lumivale
