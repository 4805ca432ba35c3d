#include "LumivaleController/Commands/CommandRow.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace lumivale {

void CommandRow::add(CommandFold command) {
    if (!waiting_.empty() && (folding_ || waiting_.size() >= limit)) waiting_.back() = waiting_.back().then(command);
    else waiting_.push_back(std::move(command));
}

std::optional<double> CommandRow::pauseBeforeNext(MonotonicInstant now) {
    if (budget_.take(now)) return std::nullopt;
    // What waits now runs as one when the next token comes.
    folding_ = true;
    if (waiting_.size() >= 2) {
        CommandFold folded = waiting_.front();
        for (auto it = std::next(waiting_.begin()); it != waiting_.end(); ++it) folded = folded.then(*it);
        waiting_.assign(1, std::move(folded));
    }
    return std::max(0.001, (1 - budget_.tokens()) / budget_.refillPerSecond());
}

std::optional<CommandFold> CommandRow::takeNext() {
    if (waiting_.empty()) return std::nullopt;
    CommandFold next = std::move(waiting_.front());
    waiting_.pop_front();
    if (waiting_.empty()) folding_ = false;
    return next;
}

} // namespace lumivale
