#include "LumivaleController/Commands/CommandFold.h"

namespace lumivale {

CommandFold CommandFold::of(const LumivaleCommand& command, std::optional<std::string> startedBy) {
    CommandFold fold;
    fold.count_ = 1;
    auto& [inactive, running, automatic] = fold.outcomes_;
    const Start manual{.automatic = false, .minutes = std::nullopt, .startedBy = startedBy};
    const Start autoMode{.automatic = true, .minutes = std::nullopt, .startedBy = startedBy};
    if (const auto* timer = std::get_if<LumivaleCommand::Timer>(&command.value)) {
        const Start timed{.automatic = false, .minutes = timer->minutes, .startedBy = startedBy};
        inactive = running = automatic = timed;
    } else if (const auto* setAuto = std::get_if<LumivaleCommand::SetAuto>(&command.value)) {
        if (setAuto->on) inactive = running = autoMode;
        else automatic = Stop{};
    } else if (std::holds_alternative<LumivaleCommand::On>(command.value)) {
        inactive = manual;
    } else if (std::holds_alternative<LumivaleCommand::Off>(command.value)) {
        inactive = running = automatic = Stop{};
    } else if (std::holds_alternative<LumivaleCommand::Toggle>(command.value)) {
        inactive = manual;
        running = automatic = Stop{};
    } else { // auto
        inactive = running = autoMode;
        automatic = Stop{};
    }
    return fold;
}

CommandFold CommandFold::restartRunning(std::optional<std::int64_t> minutes) {
    CommandFold fold;
    fold.count_ = 1;
    fold.outcomes_[index(Standing::running)] = Start{.automatic = false, .minutes = minutes, .startedBy = std::nullopt};
    return fold;
}

CommandFold CommandFold::then(const CommandFold& later) const {
    CommandFold folded;
    folded.count_ = count_ + later.count_;
    for (const Standing standing : {Standing::inactive, Standing::running, Standing::automatic}) {
        const Outcome& first = from(standing);
        const Outcome& second = later.from(after(standing, first));
        // What the later row does from where the first left the session wins; keeping leaves the
        // first row's outcome standing.
        folded.outcomes_[index(standing)] = std::holds_alternative<Keep>(second) ? first : second;
    }
    return folded;
}

CommandFold::Standing CommandFold::after(Standing standing, const Outcome& outcome) {
    if (std::holds_alternative<Stop>(outcome)) return Standing::inactive;
    if (const auto* start = std::get_if<Start>(&outcome))
        return start->automatic ? Standing::automatic : Standing::running;
    return standing;
}

std::string describe(const CommandFold::Outcome& outcome) {
    if (std::holds_alternative<CommandFold::Keep>(outcome)) return "keep";
    if (std::holds_alternative<CommandFold::Stop>(outcome)) return "stop";
    const auto& start = std::get<CommandFold::Start>(outcome);
    if (start.automatic) return "start auto";
    if (start.minutes && *start.minutes >= 1) return "start timer " + std::to_string(*start.minutes) + " min";
    return "start manual";
}

} // namespace lumivale
