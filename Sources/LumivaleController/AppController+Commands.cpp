// Commands from URLs and the command-line tool, and how a start turned out.
#include "LumivaleController/AppController.h"

namespace lumivale {

async::Task<> AppController::perform(LumivaleCommand command, std::optional<std::string> startedBy) {
    return serialized(commandOperation(command, std::move(startedBy)));
}

// Maps each kind of command to the operation that carries it out, without running anything here;
// `perform` hands the result to `serialized`.
AppController::Operation AppController::commandOperation(const LumivaleCommand& command,
                                                         std::optional<std::string> startedBy) {
    // Cleared up front, so that no branch below passes on a starter for a command that cannot
    // start a session.
    if (!command.canStart()) startedBy.reset();
    if (const auto* timer = std::get_if<LumivaleCommand::Timer>(&command.value))
        return timerOperation(timer->minutes, std::move(startedBy));
    if (const auto* setAutoCommand = std::get_if<LumivaleCommand::SetAuto>(&command.value))
        return setAutoOperation(setAutoCommand->on, std::move(startedBy));
    if (std::holds_alternative<LumivaleCommand::On>(command.value)) return startIfIdleOperation(std::move(startedBy));
    if (std::holds_alternative<LumivaleCommand::Off>(command.value)) return stopOperation();
    if (std::holds_alternative<LumivaleCommand::Toggle>(command.value)) return toggleOperation(std::move(startedBy));
    // Whatever matched no branch above toggles auto mode, so a new kind of command needs its own
    // test before this line.
    return toggleAutoOperation(std::move(startedBy));
}

// The order of the tests decides: a helper issue wins even while the session is active, and an
// active session wins over an end reason. A session that is neither active nor ended is also
// reported as a missing helper.
StartOutcome AppController::startOutcome() const {
    if (issue_ && (std::holds_alternative<AppIssue::HelperUnavailable>(issue_->value) ||
                   std::holds_alternative<AppIssue::HelperIncompatible>(issue_->value)))
        return StartOutcome::helperMissing();
    if (session_.state.isActive()) return StartOutcome::started();
    if (const auto* reason = session_.state.endReason()) return StartOutcome::ended(*reason);
    return StartOutcome::helperMissing();
}

std::optional<std::int64_t> AppController::timerSelection(std::optional<std::int64_t> stored,
                                                          const std::vector<std::int64_t>& presets) const {
    return MenuPresentation::timerSelection(session_.mode, session_.startedAt, session_.state.isActive(), stored,
                                            presets);
}

// Judged at the moment the caller passes in, not at the clock's time, with the same stale timeout
// that event handling uses to tell working sessions from silent ones.
MenuPresentation::AutoActivity AppController::autoActivity(Date at) const {
    return MenuPresentation::autoActivity(agentBook_.sessions(), runningWatchedProcesses(), effectiveHookAgents(), at,
                                          validated_->agentStaleTimeout, 3);
}

} // namespace lumivale
