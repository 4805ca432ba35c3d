// A row of commands folded into one without changing where it leads. A command decides what it
// does only when it runs, from where the session stands then: inactive, a session of its own kind
// (manual or timed), or auto mode. A fold records, for each of those three standings, what running
// the whole row in order from it comes to: nothing, a stop, or a start (the row's last one, with
// its own starter). Folding is exact on that model: running the fold leaves the session where
// running every command in order would. Only the sessions that would have begun and ended inside
// the row are never started, so their history entries and lease calls are saved: two toggles
// cancel, a later on/off/timer supersedes what came before it, and `auto` folds with the standing
// it meets (after `auto on`, an `auto` stops; after a toggle that stopped, it starts auto mode).
// A pure value.
#pragma once

#include "LumivaleController/Commands/LumivaleCommand.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace lumivale {

class CommandFold {
public:
    enum class Standing { inactive, running, automatic };

    struct Keep { // nothing changes
        friend bool operator==(Keep, Keep) = default;
    };
    struct Stop { // the session stops (an inactive one stays as it is)
        friend bool operator==(Stop, Stop) = default;
    };
    struct Start { // a session starts, replacing an active one
        bool automatic = false;
        // A timed session of that many minutes when present and at least 1, else a manual one.
        std::optional<std::int64_t> minutes;
        std::optional<std::string> startedBy;
        friend bool operator==(const Start&, const Start&) = default;
    };
    using Outcome = std::variant<Keep, Stop, Start>;

    // One command; `startedBy` only counts for commands that can start.
    static CommandFold of(const LumivaleCommand& command, std::optional<std::string> startedBy);
    // The popover's duration pick: a running manual, timed or command session restarts as a timer
    // of `minutes` (a manual one when absent or below 1); an inactive or auto session stays.
    static CommandFold restartRunning(std::optional<std::int64_t> minutes);

    // This row, then `later`.
    CommandFold then(const CommandFold& later) const;

    // What the row comes to when it runs with the session standing so.
    const Outcome& from(Standing standing) const { return outcomes_[index(standing)]; }
    // How many commands the row holds.
    std::size_t count() const { return count_; }

    // Where the session stands after an outcome.
    static Standing after(Standing standing, const Outcome& outcome);

    friend bool operator==(const CommandFold&, const CommandFold&) = default;

private:
    static std::size_t index(Standing standing) { return static_cast<std::size_t>(standing); }

    std::array<Outcome, 3> outcomes_{Keep{}, Keep{}, Keep{}};
    std::size_t count_ = 0;
};

// "keep", "stop", "start auto", "start manual", "start timer 30 min": for log lines.
std::string describe(const CommandFold::Outcome& outcome);

} // namespace lumivale
