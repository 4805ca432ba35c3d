// Folding waiting commands: the folded row leads where running every command in order leads, and
// the row of waiting commands folds when its budget or its limit says so.
#include "LumivaleController/Commands/CommandFold.h"
#include "LumivaleController/Commands/CommandRow.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace lumivale {
namespace {

using Standing = CommandFold::Standing;

// The session as the commands see it: where it stands, and which start made it (none for a
// session that was there before the row, or no session).
struct Model {
    Standing standing = Standing::inactive;
    std::optional<CommandFold::Start> madeBy;
    // Equality includes madeBy, so a fold that reaches the right standing with the wrong starter
    // or minutes still fails.
    friend bool operator==(const Model&, const Model&) = default;
};

// Keep matches neither branch and leaves the model as it was. Stop and Start replace it whole, so
// nothing of the earlier session's maker survives.
void apply(Model& model, const CommandFold::Outcome& outcome) {
    if (std::holds_alternative<CommandFold::Stop>(outcome)) model = Model{};
    if (const auto* start = std::get_if<CommandFold::Start>(&outcome))
        model = Model{start->automatic ? Standing::automatic : Standing::running, *start};
}

struct Sent {
    LumivaleCommand command;
    std::optional<std::string> startedBy;
};

// Each command run on its own, as the controller's operations decide when they run.
void run(Model& model, const Sent& sent) {
    // Both flags are read before anything changes, so the command decides on the standing it
    // found. Toggle stops whatever is active, while the last branch, the automatic command, stops
    // only an automatic session and otherwise starts one, even over a running manual session.
    const bool active = model.standing != Standing::inactive;
    const bool automatic = model.standing == Standing::automatic;
    const auto start = [&](bool isAuto, std::optional<std::int64_t> minutes = std::nullopt) {
        apply(model, CommandFold::Start{isAuto, minutes, sent.startedBy});
    };
    const auto stop = [&] { apply(model, CommandFold::Stop{}); };
    const auto& value = sent.command.value;
    // A timer starts whatever the standing is, so it replaces a session that is already there.
    if (const auto* timer = std::get_if<LumivaleCommand::Timer>(&value)) start(false, timer->minutes);
    else if (const auto* setAuto = std::get_if<LumivaleCommand::SetAuto>(&value)) {
        // Turning auto on in auto mode changes nothing and keeps the earlier starter; turning it
        // off leaves a manual session alone.
        if (setAuto->on && !automatic) start(true);
        if (!setAuto->on && automatic) stop();
    } else if (std::holds_alternative<LumivaleCommand::On>(value)) {
        // Any active session is kept, an automatic one included, so `on` does not turn auto mode
        // into manual.
        if (!active) start(false);
    } else if (std::holds_alternative<LumivaleCommand::Off>(value)) stop();
    else if (std::holds_alternative<LumivaleCommand::Toggle>(value)) active ? stop() : start(false);
    else automatic ? stop() : start(true);
}

// Folds from left to right, since the order of commands matters. The row must not be empty because
// its front is the starting value.
CommandFold fold(const std::vector<Sent>& row) {
    CommandFold folded = CommandFold::of(row.front().command, row.front().startedBy);
    for (std::size_t i = 1; i < row.size(); ++i)
        folded = folded.then(CommandFold::of(row[i].command, row[i].startedBy));
    return folded;
}

Sent sent(LumivaleCommand command, std::optional<std::string> startedBy = "lumivale CLI") {
    // A command that cannot start a session names no starter. This has to be asked before the
    // command is moved from below.
    if (!command.canStart()) startedBy.reset();
    return {std::move(command), std::move(startedBy)};
}

TEST(CommandFold, RowsPeopleAndScriptsSendEndWhereRunningThemInOrderEnds) {
    const auto toggle = LumivaleCommand::toggle();
    const auto automatic = LumivaleCommand::automatic();
    const auto on = LumivaleCommand::on();
    const auto off = LumivaleCommand::off();
    const CommandFold::Start manual{false, std::nullopt, "lumivale CLI"};
    const CommandFold::Start autoMode{true, std::nullopt, "lumivale CLI"};
    const CommandFold::Start timer30{false, 30, "lumivale CLI"};
    struct Case {
        const char* name;
        std::vector<LumivaleCommand> row;
        Standing from;
        CommandFold::Outcome outcome;
    };
    // Two toggles from inactive fold to Stop, not Keep, although there is nothing left to stop. In
    // "timer 30, on" the `on` finds the timer's session and keeps it, so the 30 minutes survive.
    // "auto x2 in auto mode" stops the old session and starts a new one, so the outcome is a Start
    // and not Keep.
    const std::vector<Case> cases{
        {"toggle x2 cancel", {toggle, toggle}, Standing::inactive, CommandFold::Stop{}},
        {"toggle x3", {toggle, toggle, toggle}, Standing::inactive, manual},
        {"toggle x5", {toggle, toggle, toggle, toggle, toggle}, Standing::inactive, manual},
        {"toggle x3 while holding", {toggle, toggle, toggle}, Standing::running, CommandFold::Stop{}},
        {"auto x3", {automatic, automatic, automatic}, Standing::inactive, autoMode},
        {"auto x2 in auto mode", {automatic, automatic}, Standing::automatic, autoMode},
        {"auto on, toggle, toggle", {LumivaleCommand::setAuto(true), toggle, toggle}, Standing::inactive, manual},
        {"auto on, auto", {LumivaleCommand::setAuto(true), automatic}, Standing::running, CommandFold::Stop{}},
        {"toggle, auto", {toggle, automatic}, Standing::running, autoMode},
        {"auto, toggle", {automatic, toggle}, Standing::automatic, manual},
        {"auto off in manual mode", {LumivaleCommand::setAuto(false)}, Standing::running, CommandFold::Keep{}},
        {"off, on", {off, on}, Standing::running, manual},
        {"timer 30, on", {LumivaleCommand::timer(30), on}, Standing::inactive, timer30},
        {"toggles then timer 30", {toggle, toggle, toggle, LumivaleCommand::timer(30)}, Standing::automatic, timer30},
        {"timer 30, toggles, off",
         {LumivaleCommand::timer(30), toggle, toggle, off},
         Standing::inactive,
         CommandFold::Stop{}},
        {"on, on in auto mode", {on, on}, Standing::automatic, CommandFold::Keep{}},
    };
    for (const auto& c : cases) {
        std::vector<Sent> row;
        for (const auto& command : c.row) row.push_back(sent(command));
        const auto folded = fold(row);
        EXPECT_EQ(folded.from(c.from), c.outcome) << c.name;
        EXPECT_EQ(folded.count(), row.size()) << c.name;
        // Both models begin without a maker, so after Keep both still have none, and after a Start
        // both must name the same one.
        Model inOrder{c.from, std::nullopt};
        for (const auto& each : row) run(inOrder, each);
        Model viaFold{c.from, std::nullopt};
        apply(viaFold, folded.from(c.from));
        EXPECT_EQ(viaFold, inOrder) << c.name;
    }
}

TEST(CommandFold, AnyRowFoldedInAnyChunksEndsWhereRunningItInOrderEnds) {
    // The fixed seed repeats the same rows on each run with a given standard library, so a failing
    // round can be replayed.
    std::mt19937 random(33);
    const std::vector<LumivaleCommand> commands{
        LumivaleCommand::timer(),       LumivaleCommand::timer(30),      LumivaleCommand::timer(1440),
        LumivaleCommand::setAuto(true), LumivaleCommand::setAuto(false), LumivaleCommand::on(),
        LumivaleCommand::off(),         LumivaleCommand::toggle(),       LumivaleCommand::automatic()};
    const std::vector<std::optional<std::string>> starters{std::nullopt, "lumivale CLI", "Firefox", "a script"};
    for (int round = 0; round < 2000; ++round) {
        // The lower bound of 1 matters: fold reads the front of the row.
        std::vector<Sent> row(std::uniform_int_distribution<std::size_t>(1, 40)(random));
        for (auto& each : row)
            each = sent(commands[std::uniform_int_distribution<std::size_t>(0, commands.size() - 1)(random)],
                        starters[std::uniform_int_distribution<std::size_t>(0, starters.size() - 1)(random)]);
        // The cast relies on the three standings having the values 0 to 2.
        const auto from = static_cast<Standing>(std::uniform_int_distribution<int>(0, 2)(random));

        Model inOrder{from, std::nullopt};
        for (const auto& each : row) run(inOrder, each);

        // Folded as the queue folds: arbitrary chunks, each folded, then the chunks one after another.
        std::optional<CommandFold> chunks;
        for (std::size_t begin = 0; begin < row.size();) {
            // The end is cut to the row, and the next chunk begins there. A row of 10 with draws 8
            // and 5 gives the chunks 0 to 8 and 8 to 10.
            const auto end = std::min(row.size(), begin + std::uniform_int_distribution<std::size_t>(1, 8)(random));
            const auto chunk = fold(
                {row.begin() + static_cast<std::ptrdiff_t>(begin), row.begin() + static_cast<std::ptrdiff_t>(end)});
            // Here both sides may already be folds of several commands, so this checks that
            // grouping does not change the result, not just that single commands can be appended.
            chunks = chunks ? chunks->then(chunk) : chunk;
            begin = end;
        }
        Model viaFold{from, std::nullopt};
        apply(viaFold, chunks->from(from));
        ASSERT_EQ(viaFold, inOrder) << "round " << round << ", " << row.size() << " commands";
        ASSERT_EQ(chunks->count(), row.size());
        // Comparing outcomes is stricter than comparing models: from inactive, Stop and Keep lead
        // to the same model but are different outcomes.
        ASSERT_EQ(chunks->from(from), fold(row).from(from));
    }
}

TEST(CommandRow, PastTheBudgetOrTheLimitWhatWaitsFoldsIntoOne) {
    const auto toggle = CommandFold::of(LumivaleCommand::toggle(), std::nullopt);
    CommandRow row;
    for (int i = 0; i < 70; ++i) row.add(toggle);
    ASSERT_EQ(row.size(), CommandRow::limit);
    // The first entry is still a single toggle, so the surplus past the limit was folded at the
    // back of the row and not into its front.
    EXPECT_EQ(row.takeNext()->command.count(), 1u);
    row.clear();

    for (int i = 0; i < 30; ++i) row.add(toggle);
    // The instant stays fixed, so no budget comes back during the loop and the 20 commands that
    // run are what a full budget allows.
    const MonotonicInstant now{100};
    std::size_t ran = 0;
    std::optional<double> pause;
    // An empty answer means the next command may run now, and it spends one unit of the budget. A
    // value is the time to wait, and getting one also folds what is left in the row.
    while (!(pause = row.pauseBeforeNext(now))) {
        ASSERT_TRUE(row.takeNext());
        ++ran;
    }
    EXPECT_EQ(ran, 20u);
    // With the budget used up, the wait is the time in which one unit returns.
    EXPECT_NEAR(*pause, 1 / CommandRow::perSecond, 1e-9);
    ASSERT_EQ(row.size(), 1u) << "the ten left wait as one";
    row.add(toggle);
    ASSERT_EQ(row.size(), 1u) << "a newcomer joins them while the budget holds the row back";
    // The ten left over plus the newcomer make 11 commands in one run.
    EXPECT_EQ(row.takeNext()->command.count(), 11u);
    row.add(toggle);
    row.add(toggle);
    EXPECT_EQ(row.size(), 2u) << "once the folded command ran, commands wait one by one again";
}

TEST(CommandRow, NothingThatComesLaterFoldsIntoAnAwaitedCommand) {
    const auto toggle = CommandFold::of(LumivaleCommand::toggle(), std::nullopt);
    const auto off = CommandFold::of(LumivaleCommand::off(), std::nullopt);
    CommandRow row;
    // Past the limit: the awaited command folds into what waits before it, later ones wait apart.
    for (std::size_t i = 0; i < CommandRow::limit; ++i) row.add(toggle);
    // The row is full, so `off` joins the toggle at its end, and that joined entry now carries the
    // ticket. The two toggles after it may not join it, so they share one extra entry, which makes
    // limit + 1.
    const auto pastLimit = row.addAwaited(off);
    row.add(toggle);
    row.add(toggle);
    ASSERT_EQ(row.size(), CommandRow::limit + 1);
    // The limit - 1 entries ahead of the joined one are plain toggles that nobody awaits.
    for (std::size_t i = 0; i + 1 < CommandRow::limit; ++i) ASSERT_FALSE(row.takeNext()->ticket);
    auto next = row.takeNext();
    EXPECT_EQ(next->ticket, pastLimit);
    EXPECT_EQ(next->command.count(), 2u);
    // Toggle then `off` ends in Stop, so the awaited command's effect is kept within the folded
    // run.
    EXPECT_EQ(next->command.from(CommandFold::Standing::running), CommandFold::Outcome(CommandFold::Stop{}));
    next = row.takeNext();
    EXPECT_FALSE(next->ticket);
    EXPECT_EQ(next->command.count(), 2u);

    // Out of budget: what waits folds into one run per awaited command and one for the rest.
    const MonotonicInstant now{100};
    // The row is empty here. Asking alone spends the budget, so the loop ends once it is used up.
    while (!row.pauseBeforeNext(now)) {
    }
    row.add(toggle);
    const auto first = row.addAwaited(toggle);
    const auto second = row.addAwaited(toggle);
    row.add(toggle);
    row.add(toggle);
    // Being out of budget folds the five waiting commands into three runs: the toggle with first,
    // second alone, and the two after it.
    ASSERT_TRUE(row.pauseBeforeNext(now));
    ASSERT_EQ(row.size(), 3u);
    row.add(toggle);
    EXPECT_EQ(row.size(), 3u) << "a newcomer joins the run after the last awaited one";
    // Each run keeps the ticket of the awaited command that closes it. The last run has none and
    // counts 3: two toggles plus the newcomer.
    std::vector<std::pair<std::optional<CommandRow::Ticket>, std::size_t>> runs;
    while (auto taken = row.takeNext()) runs.emplace_back(taken->ticket, taken->command.count());
    EXPECT_EQ(runs, (std::vector<std::pair<std::optional<CommandRow::Ticket>, std::size_t>>{
                        {first, 2}, {second, 1}, {std::nullopt, 3}}));
}

} // namespace
} // namespace lumivale
