// The commands of the sources that other processes or the desktop can repeat at will (the command
// line, URLs, the hot key), waiting in one row in the order they came. They run one after another
// as fast as they finish while they stay within a budget of `burst` at once and `perSecond` after
// it: the helper grants each client twenty requests at once and two a second after, a command
// makes at most one lease request, and the loop needs a few of its own. Past `limit` waiting, and
// whenever the budget makes the next one wait, the waiting commands fold into one (CommandFold)
// that leads where they would have led, so a flood costs one run per token and any row ends where
// running it in order ends. A pure value: the caller passes the time and runs what it takes out.
#pragma once

#include "LumivaleController/Commands/CommandFold.h"
#include "LumivaleCore/MonotonicInstant.h"
#include "LumivaleCore/TokenBucket.h"

#include <cstddef>
#include <deque>
#include <optional>

namespace lumivale {

class CommandRow {
public:
    static constexpr double burst = 20;
    static constexpr double perSecond = 1.5;
    // At most this many commands wait one by one; later ones fold into the last.
    static constexpr std::size_t limit = 64;

    // A command joins the row: at its end, or folded into the last one past the limit or while the
    // budget holds the row back.
    void add(CommandFold command);
    // Absent when the next command may run now (it takes a token of the budget); otherwise the
    // seconds until the next token, after everything waiting has been folded into one.
    std::optional<double> pauseBeforeNext(MonotonicInstant now);
    // The first waiting command, taken out of the row.
    std::optional<CommandFold> takeNext();
    void clear() { waiting_.clear(); }

    bool empty() const { return waiting_.empty(); }
    std::size_t size() const { return waiting_.size(); }

private:
    std::deque<CommandFold> waiting_;
    // The budget ran out: newcomers fold into the last waiting command until it runs.
    bool folding_ = false;
    TokenBucket budget_{burst, perSecond};
};

} // namespace lumivale
