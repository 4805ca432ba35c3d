// The users' commands from every road (the tool, links, the hot key, the popover and the desktop
// actions) against a controller on virtual time: they end where running them one by one, in the
// order they came, ends, and each desktop action answers with where its own command led.
#include "ViewFixture.h"

#include "LumivaleApp/Popover/MenuActionsModel.h"
#include "LumivaleApp/Popover/QuickTimer.h"
#include "LumivaleApp/Shortcuts/Intents.h"

#include <random>

namespace lumivale::app {
namespace {

using Source = AppController::CommandSource;
using testing::english;

// One thing a user or a script does.
struct Sent {
    enum class Road {
        tool,              // `lumivale <command>`
        url,               // a lumivale:// link
        hotKey,            // the hot key (a toggle)
        menuSwitch,        // the popover's Keep Awake switch, on or off
        menuAuto,          // the popover's auto-mode switch
        menuPick,          // the popover's duration picker
        desktopStart,      // Start with `minutes`
        desktopStop,       // Stop
        desktopToggleAuto, // ToggleAutoMode
    };
    Road road;
    LumivaleCommand command = LumivaleCommand::toggle(); // tool and url
    bool on = false;                                     // menuSwitch
    std::optional<std::int64_t> minutes;                 // menuPick (a raw preset), desktopStart
};

Sent tool(LumivaleCommand command) { return {.road = Sent::Road::tool, .command = std::move(command)}; }
Sent menuSwitch(bool on) { return {.road = Sent::Road::menuSwitch, .on = on}; }
Sent menuPick(std::int64_t raw) { return {.road = Sent::Road::menuPick, .minutes = raw}; }
Sent desktopStart(std::optional<std::int64_t> minutes = std::nullopt) {
    return {.road = Sent::Road::desktopStart, .minutes = minutes};
}
Sent desktop(Sent::Road road) { return {.road = road}; }

// The session as running everything one by one in arrival order leaves it.
struct Expected {
    enum class Kind { inactive, manual, timed, automatic };
    Kind kind = Kind::inactive;
    std::optional<std::int64_t> minutes; // timed
    friend bool operator==(const Expected&, const Expected&) = default;
};

std::ostream& operator<<(std::ostream& out, const Expected& expected) {
    constexpr const char* names[] = {"inactive", "manual", "timed", "auto"};
    out << names[static_cast<int>(expected.kind)];
    if (expected.minutes) out << " " << *expected.minutes << " min";
    return out;
}

Expected started(std::optional<std::int64_t> minutes) {
    if (minutes && *minutes >= 1) return {Expected::Kind::timed, minutes};
    return {Expected::Kind::manual, std::nullopt};
}

// Runs one command on the model; `storedPreset` is the popover's stored duration.
void apply(Expected& session, std::int64_t& storedPreset, const Sent& sent) {
    const bool active = session.kind != Expected::Kind::inactive;
    const bool automatic = session.kind == Expected::Kind::automatic;
    const Expected autoMode{Expected::Kind::automatic, std::nullopt};
    const auto runCommand = [&](const LumivaleCommand& command) {
        const auto& value = command.value;
        if (const auto* timer = std::get_if<LumivaleCommand::Timer>(&value)) session = started(timer->minutes);
        else if (const auto* setAuto = std::get_if<LumivaleCommand::SetAuto>(&value)) {
            if (setAuto->on && !automatic) session = autoMode;
            if (!setAuto->on && automatic) session = {};
        } else if (std::holds_alternative<LumivaleCommand::On>(value)) {
            if (!active) session = started(std::nullopt);
        } else if (std::holds_alternative<LumivaleCommand::Off>(value)) session = {};
        else if (std::holds_alternative<LumivaleCommand::Toggle>(value)) session = active ? Expected{} : started({});
        else session = automatic ? Expected{} : autoMode;
    };
    switch (sent.road) {
    case Sent::Road::tool:
    case Sent::Road::url:
        runCommand(sent.command);
        return;
    case Sent::Road::hotKey:
        runCommand(LumivaleCommand::toggle());
        return;
    case Sent::Road::menuSwitch:
        if (sent.on) session = started(startMinutes(quickTimer(storedPreset).value_or(QuickTimer::unlimited)));
        else session = {};
        return;
    case Sent::Road::menuAuto:
    case Sent::Road::desktopToggleAuto:
        runCommand(LumivaleCommand::automatic());
        return;
    case Sent::Road::menuPick:
        storedPreset = *sent.minutes;
        if (active && !automatic)
            session = started(startMinutes(quickTimer(storedPreset).value_or(QuickTimer::unlimited)));
        return;
    case Sent::Road::desktopStart:
        session = started(sent.minutes);
        return;
    case Sent::Road::desktopStop:
        session = {};
        return;
    }
}

// A desktop action's answer, once it has come.
template <class T> using Answer = std::shared_ptr<std::optional<ShortcutResult<T>>>;

template <class T> async::Task<> collect(async::Task<ShortcutResult<T>> call, Answer<T> into) { *into = co_await call; }

class CommandOrder : public testing::ViewFixture {
protected:
    std::unique_ptr<MenuActionsModel> menu;
    // The answers of the desktop actions, in the order they were called, and what each should say.
    std::vector<Answer<std::string>> starts;
    std::vector<Answer<ShortcutDone>> stops;
    std::vector<Answer<bool>> toggles;
    std::vector<bool> togglesShouldSayAuto;
    std::vector<async::Task<>> calls;

    template <class T> void call(async::Task<ShortcutResult<T>> action, std::vector<Answer<T>>& answers) {
        answers.push_back(std::make_shared<std::optional<ShortcutResult<T>>>());
        calls.push_back(collect(std::move(action), answers.back()));
    }

    // A controller whose helper calls take a while, so that commands sent back to back wait.
    void makeRoads() {
        menu.reset();
        starts.clear();
        stops.clear();
        toggles.clear();
        togglesShouldSayAuto.clear();
        calls.clear();
        defaults.set(quickTimerKey, 0);
        gateway->delay.reset();
        makeViews();
        refreshHelper();
        gateway->delay = 0.2;
        menu = std::make_unique<MenuActionsModel>(*controller, *setup, defaults, MenuNavigation{});
    }

    void send(const Sent& sent) {
        const auto startedBy = [&](const LumivaleCommand& command) {
            return command.canStart() ? std::optional<std::string>("lumivale CLI") : std::nullopt;
        };
        switch (sent.road) {
        case Sent::Road::tool:
            controller->perform(sent.command, startedBy(sent.command), Source::commandLine);
            return;
        case Sent::Road::url:
            controller->perform(sent.command, startedBy(sent.command), Source::url);
            return;
        case Sent::Road::hotKey:
            controller->perform(LumivaleCommand::toggle(), std::nullopt, Source::hotKey);
            return;
        case Sent::Road::menuSwitch:
            menu->keepAwakeChanged(sent.on);
            return;
        case Sent::Road::menuAuto:
            menu->autoModeChanged();
            return;
        case Sent::Road::menuPick:
            menu->durationPicked(sent.minutes);
            return;
        case Sent::Road::desktopStart:
            call(StartKeepAwakeIntent{sent.minutes}.perform(controller, english()), starts);
            return;
        case Sent::Road::desktopStop:
            call(StopKeepAwakeIntent{}.perform(controller, english()), stops);
            return;
        case Sent::Road::desktopToggleAuto:
            call(ToggleAutoModeIntent{}.perform(controller, english()), toggles);
            return;
        }
    }

    Expected session() const {
        const auto& s = controller->session();
        if (!s.state.isActive()) return {};
        if (s.mode.isAuto()) return {Expected::Kind::automatic, std::nullopt};
        if (const auto until = s.mode.timedUntil())
            return {Expected::Kind::timed, std::llround((*until - *s.startedAt) / 60)};
        return {Expected::Kind::manual, std::nullopt};
    }

    // Every desktop action has answered: a start with the holding status, a stop done, a toggle
    // with whether auto mode was on once its own command had run.
    void expectAnswers(const std::string& name) {
        for (const auto& start : starts) {
            ASSERT_TRUE(start->has_value()) << name;
            ASSERT_TRUE((*start)->ok()) << name << ": " << (*start)->error().text;
            EXPECT_EQ((*start)->value(), english().tr("status.holding")) << name;
        }
        for (const auto& stop : stops) {
            ASSERT_TRUE(stop->has_value()) << name;
            EXPECT_TRUE((*stop)->ok()) << name;
        }
        ASSERT_EQ(toggles.size(), togglesShouldSayAuto.size());
        for (std::size_t i = 0; i < toggles.size(); ++i) {
            ASSERT_TRUE(toggles[i]->has_value()) << name;
            EXPECT_EQ((*toggles[i])->value(), togglesShouldSayAuto[i]) << name << ", toggle " << i;
        }
    }

    // Sends the row, runs it to its end and compares with the model run in arrival order.
    void expectArrivalOrder(const std::vector<Sent>& row, const std::string& name,
                            const std::function<void()>& between = {}) {
        Expected model;
        std::int64_t storedPreset = 0;
        for (std::size_t i = 0; i < row.size(); ++i) {
            send(row[i]);
            apply(model, storedPreset, row[i]);
            if (row[i].road == Sent::Road::desktopToggleAuto)
                togglesShouldSayAuto.push_back(model.kind == Expected::Kind::automatic);
            if (between) between();
        }
        main.advance(120);
        EXPECT_EQ(session(), model) << name;
        expectAnswers(name);
    }
};

TEST_F(CommandOrder, TheMenuAndTheDesktopActionsWaitBehindTheCommandsThatCameBefore) {
    const auto on = LumivaleCommand::on();
    const auto off = LumivaleCommand::off();
    const auto toggle = LumivaleCommand::toggle();
    struct Case {
        const char* name;
        std::vector<Sent> row;
        Expected expected;
    };
    const Expected manual{Expected::Kind::manual, std::nullopt};
    const std::vector<Case> cases{
        {"toggle x4, then Start", {tool(toggle), tool(toggle), tool(toggle), tool(toggle), desktopStart()}, manual},
        {"on/off x3, then Start",
         {tool(on), tool(off), tool(on), tool(off), tool(on), tool(off), desktopStart()},
         manual},
        {"on off on off, then ToggleAutoMode",
         {tool(on), tool(off), tool(on), tool(off), desktop(Sent::Road::desktopToggleAuto)},
         {Expected::Kind::automatic, std::nullopt}},
        {"on off on off on, then Stop",
         {tool(on), tool(off), tool(on), tool(off), tool(on), desktop(Sent::Road::desktopStop)},
         {}},
        {"toggle x3, then the auto-mode switch",
         {tool(toggle), tool(toggle), tool(toggle), {.road = Sent::Road::menuAuto}},
         {Expected::Kind::automatic, std::nullopt}},
        {"on off on, then a pick of 30 minutes",
         {tool(on), tool(off), tool(on), menuPick(30)},
         {Expected::Kind::timed, 30}},
        {"off, then the switch on and a link's off",
         {tool(off), menuSwitch(true), {.road = Sent::Road::url, .command = off}},
         {}},
    };
    for (const auto& c : cases) {
        makeRoads();
        expectArrivalOrder(c.row, c.name);
        EXPECT_EQ(session(), c.expected) << c.name;
    }
}

TEST_F(CommandOrder, AnyMixOfRoadsEndsWhereRunningItInArrivalOrderEnds) {
    std::mt19937 random(41);
    const std::vector<LumivaleCommand> commands{LumivaleCommand::timer(),       LumivaleCommand::timer(45),
                                                LumivaleCommand::setAuto(true), LumivaleCommand::setAuto(false),
                                                LumivaleCommand::on(),          LumivaleCommand::off(),
                                                LumivaleCommand::toggle(),      LumivaleCommand::automatic()};
    const std::vector<std::int64_t> picks{30, 60, 0, 45}; // 45 is no preset: unlimited
    const auto pick = [&](std::size_t count) {
        return std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
    };
    for (int round = 0; round < 300; ++round) {
        makeRoads();
        // Up to 40 things sent, so that the budget runs out in some rounds and what waits folds.
        std::vector<Sent> row(1 + pick(40));
        for (auto& sent : row) {
            sent.road = static_cast<Sent::Road>(pick(9));
            sent.command = commands[pick(commands.size())];
            sent.on = pick(2) == 1;
            if (sent.road == Sent::Road::menuPick) sent.minutes = picks[pick(picks.size())];
            if (sent.road == Sent::Road::desktopStart && pick(2) == 1)
                sent.minutes = 1 + static_cast<std::int64_t>(pick(1440));
        }
        // Between two arrivals, now and then, some of what waits gets to run.
        expectArrivalOrder(row, "round " + std::to_string(round), [&] {
            if (pick(4) == 0) main.advance(0.1 * static_cast<double>(pick(5)));
        });
        if (HasFailure()) break;
    }
    const auto messages = logSink->messages();
    EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [](const std::string& message) {
        return message.find("waiting commands folded into one") != std::string::npos;
    })) << "some rounds ran out of the budget and folded what waited";
}

} // namespace
} // namespace lumivale::app
