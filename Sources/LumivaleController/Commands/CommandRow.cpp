#include "LumivaleController/Commands/CommandRow.h"

#include <algorithm>
#include <utility>

namespace lumivale {

namespace {

// Folds `command` into `last` unless `last` is awaited; true when it did.
bool foldInto(CommandRow::Next& last, const CommandFold& command, std::optional<CommandRow::Ticket> ticket) {
    if (last.ticket) return false;
    last.command = last.command.then(command);
    last.ticket = ticket;
    return true;
}

} // namespace

void CommandRow::add(CommandFold command) { join(std::move(command), std::nullopt); }

CommandRow::Ticket CommandRow::addAwaited(CommandFold command) {
    const Ticket ticket = nextTicket_++;
    join(std::move(command), ticket);
    return ticket;
}

void CommandRow::join(CommandFold command, std::optional<Ticket> ticket) {
    const bool folds = !waiting_.empty() && (folding_ || waiting_.size() >= limit);
    if (!folds || !foldInto(waiting_.back(), command, ticket)) waiting_.push_back({std::move(command), ticket});
}

std::optional<double> CommandRow::pauseBeforeNext(MonotonicInstant now) {
    if (budget_.take(now)) return std::nullopt;
    // What waits now runs as one when the next token comes; an awaited command ends its run.
    folding_ = true;
    std::deque<Next> folded;
    for (auto& next : waiting_)
        if (folded.empty() || !foldInto(folded.back(), next.command, next.ticket)) folded.push_back(std::move(next));
    waiting_ = std::move(folded);
    return std::max(0.001, (1 - budget_.tokens()) / budget_.refillPerSecond());
}

std::optional<CommandRow::Next> CommandRow::takeNext() {
    if (waiting_.empty()) return std::nullopt;
    Next next = std::move(waiting_.front());
    waiting_.pop_front();
    if (waiting_.empty()) folding_ = false;
    return next;
}

} // namespace lumivale
