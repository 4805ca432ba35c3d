/*
 * Exercises a simulated machine from both ends: the command line tool changes it, and
 * SimulatedPowerManagement and SimulatedPowerEventSource observe it. Settings live as files in the
 * machine's folder and are read again on each query, so a change by the tool shows up in an object
 * that already exists. Events take another path, as datagrams to a socket in the file system that
 * a source must have opened before anything is sent. The tests also fix the tool's exit statuses
 * and how missing, malformed or deliberately failing settings appear to callers.
 */
#include "Platform/PowerManagement/SimulatedMachineTool.h"
#include "Platform/PowerManagement/SimulatedPowerEventSource.h"
#include "Platform/PowerManagement/SimulatedPowerManagement.h"
#include "Platform/Timers/PollEventLoop.h"
#include "Platform/Timers/ScheduledTimer.h"
#include "PlatformTests/PowerManagement/PowerEventPrinting.h"
#include "Support/EnumTables.h"
#include "Support/FixtureTree.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>

#include <cstring>
#include <sstream>

namespace lumivale {
namespace {

using testing::FixtureTree;

// What one run of the tool returned and printed. The tests below expect status 0 for success, 1
// when the folder holds no simulated machine, 2 for bad usage and 3 when an event found no
// receiver.
struct ToolResult {
    int status;
    std::string out;
    std::string err;
};

// Gives each test a fresh machine in its own fixture tree, so settings, recorded sleeps and
// sockets do not carry over between tests.
class SimulatedMachineTest : public ::testing::Test {
protected:
    SimulatedMachineTest() : folder(tree.root() / "machine"), machine(SimulatedMachine::create(folder)) {}

    // Runs the tool inside the test process, with string streams in place of its output. The
    // arguments are taken by value because the machine's folder is put in front of them, where the
    // tool expects it.
    ToolResult tool(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), folder.string());
        std::ostringstream out, err;
        int status = runSimulatedMachineTool(arguments, out, err);
        return {status, out.str(), err.str()};
    }

    // The order of these members matters: they are initialised as declared, folder is built from
    // tree and machine from folder.
    FixtureTree tree;
    std::filesystem::path folder;
    SimulatedMachine machine;
};

TEST_F(SimulatedMachineTest, NewMachineIsALaptopOnACWithTheLidOpen) {
    SimulatedPowerManagement power{machine};
    // A new machine is on AC with its battery at 80 of 100, yet not charging; current and
    // remaining time start out unknown.
    PowerSourcesInfo expected{"AC Power", {{"BAT0", "InternalBattery", 80, 100, false, std::nullopt, std::nullopt}}};
    EXPECT_EQ(power.powerSourcesInfo(), expected);
    EXPECT_EQ(power.lidClosed(), false);
    EXPECT_EQ(power.clamshellCausesSleep(), true);
    EXPECT_EQ(power.thermalState(), 0);
    EXPECT_EQ(power.lowPowerModeEnabled(), false);
    EXPECT_EQ(power.readSleepDisabled(), false);
    EXPECT_TRUE(machine.forcedSleeps().empty());
}

TEST_F(SimulatedMachineTest, ToolChangesWhatThePowerManagementReads) {
    // A single set takes many name and value pairs. The battery is written as charge/capacity, so
    // 4975/5000 comes back as those two numbers, not as a percentage.
    ASSERT_EQ(tool({"set", "ac", "false", "battery", "4975/5000", "current", "-500", "time-to-empty", "90", "lid",
                    "closed", "clamshell", "unknown", "thermal", "serious", "low-power", "true"})
                  .status,
              0);
    SimulatedPowerManagement power{machine};
    PowerSourcesInfo expected{"Battery Power", {{"BAT0", "InternalBattery", 4975, 5000, false, -500, 90}}};
    EXPECT_EQ(power.powerSourcesInfo(), expected);
    EXPECT_EQ(power.lidClosed(), true);
    EXPECT_EQ(power.clamshellCausesSleep(), std::nullopt);
    // Thermal states are numbered from "nominal" at 0, which makes "serious" 2.
    EXPECT_EQ(power.thermalState(), 2);
    EXPECT_EQ(power.lowPowerModeEnabled(), true);

    // The power object from above is kept on purpose: it has to see this second change without
    // being made again.
    ASSERT_EQ(tool({"set", "battery", "none", "ac", "unknown", "lid", "unknown", "thermal", "7"}).status, 0);
    EXPECT_EQ(power.powerSourcesInfo(), PowerSourcesInfo{});
    EXPECT_EQ(power.lidClosed(), std::nullopt);
    // A number is accepted as well as a word, but 7 reads back as 3.
    EXPECT_EQ(power.thermalState(), 3);

    // "unknown" is not "none": the battery is still listed, only its charge is empty, whereas
    // "none" above removed the source altogether.
    ASSERT_EQ(tool({"set", "battery", "unknown"}).status, 0);
    auto unknownCharge = power.powerSourcesInfo();
    ASSERT_EQ(unknownCharge->sources.size(), 1u);
    EXPECT_EQ(unknownCharge->sources[0].currentCapacity, std::nullopt);
}

TEST_F(SimulatedMachineTest, ToolRejectsBadInputWithoutChangingAnything) {
    // Besides unknown names and commands, these cover a missing value, a charge not in the
    // charge/capacity form and a line break inside an event's reason. "ignore" is refused for
    // fail-sleep although fail-set-sleep-disabled accepts it, and "unknown" is not a way to fail.
    const std::vector<std::vector<std::string>> bad = {
        {"set", "lid", "closed", "ac", "maybe"}, // the valid first pair is not written either
        {"set", "lid"},
        {"set", "volume", "11"},
        {"set", "battery", "80%"},
        {"set", "fail-sleep", "ignore"},
        {"set", "fail-set-sleep-disabled", "unknown"},
        {"get", "volume"},
        {"inject", "reboot"},
        {"inject", "going-down", "log\nout"},
        {"frobnicate"},
    };
    for (const auto& arguments : bad) {
        auto result = tool(arguments);
        EXPECT_EQ(result.status, 2) << arguments[0];
        EXPECT_NE(result.err.find("usage:"), std::string::npos);
    }
    // Both settings still have their initial values, so the tool must check all pairs before it
    // writes the first.
    EXPECT_EQ(machine.read(SimulatedSetting::lid), "open");
    EXPECT_EQ(machine.read(SimulatedSetting::ac), "true");

    // Called without the helper, since that would insert the folder of the existing machine.
    std::ostringstream out, err;
    EXPECT_EQ(runSimulatedMachineTool({(tree.root() / "nowhere").string(), "show"}, out, err), 1);
    EXPECT_NE(err.str().find("no simulated machine"), std::string::npos);
}

// show prints name=value lines and includes settings without a known value as "unknown"; get
// prints the bare value, which is easier for scripts to use.
TEST_F(SimulatedMachineTest, ShowAndGet) {
    auto shown = tool({"show"});
    EXPECT_EQ(shown.status, 0);
    EXPECT_NE(shown.out.find("lid=open\n"), std::string::npos);
    EXPECT_NE(shown.out.find("current=unknown\n"), std::string::npos);
    EXPECT_EQ(tool({"get", "thermal"}).out, "nominal\n");
}

TEST_F(SimulatedMachineTest, SleepDisabledIsWrittenAndReadBack) {
    SimulatedPowerManagement power{machine};
    power.setSleepDisabled(true);
    EXPECT_EQ(power.readSleepDisabled(), true);
    EXPECT_EQ(tool({"get", "sleep-disabled"}).out, "true\n");
    power.setSleepDisabled(false);
    EXPECT_EQ(power.readSleepDisabled(), false);

    // The temporary stream is closed at the end of this statement, so the text is in the file
    // before the next line reads it. Unreadable content and a missing file both give an empty
    // result, not false, so a caller cannot mistake them for sleep being allowed.
    std::ofstream{machine.fileOf(SimulatedSetting::sleepDisabled)} << "garbage\n";
    EXPECT_EQ(power.readSleepDisabled(), std::nullopt);
    std::filesystem::remove(machine.fileOf(SimulatedSetting::sleepDisabled));
    EXPECT_EQ(power.readSleepDisabled(), std::nullopt);
}

TEST_F(SimulatedMachineTest, InjectedFailuresOfTheWrites) {
    using Kind = PowerManagementError::Kind;
    SimulatedPowerManagement power{machine};
    // Each mode word must surface as the error kind of the same name, from both of the writing
    // calls.
    const std::pair<std::string, Kind> modes[] = {
        {"not-privileged", Kind::notPrivileged}, {"unavailable", Kind::unavailable}, {"failed", Kind::failed}};
    for (const auto& [mode, kind] : modes) {
        ASSERT_EQ(tool({"set", "fail-set-sleep-disabled", mode, "fail-sleep", mode}).status, 0);
        try {
            power.setSleepDisabled(true);
            // Reached only if the call above did not throw, which would mean the injected failure
            // was not applied.
            ADD_FAILURE() << mode;
        } catch (const PowerManagementError& error) {
            EXPECT_EQ(error.kind(), kind);
        }
        try {
            power.sleepSystem();
            ADD_FAILURE() << mode;
        } catch (const PowerManagementError& error) {
            EXPECT_EQ(error.kind(), kind);
        }
    }
    // A failed write must leave no trace: the setting keeps its old value and no sleep is
    // recorded.
    EXPECT_EQ(power.readSleepDisabled(), false);
    EXPECT_TRUE(machine.forcedSleeps().empty());

    // "ignore": the write is accepted and has no effect, as a setting that will not stick.
    ASSERT_EQ(tool({"set", "fail-set-sleep-disabled", "ignore"}).status, 0);
    power.setSleepDisabled(true);
    // The call did not throw, so reading the value back is the only way for a caller to notice
    // that nothing changed.
    EXPECT_EQ(power.readSleepDisabled(), false);
}

TEST_F(SimulatedMachineTest, ForcedSleepsAreRecordedWithTheirTime) {
    // A fixed time with a fraction, 1714557600250 ms after the epoch, or 10:00:00.250 UTC on 1 May
    // 2024, shows that milliseconds are kept in the record.
    auto time = std::chrono::system_clock::time_point{std::chrono::milliseconds{1714557600250}};
    // The clock captures time by reference, so moving the variable forward by 61 seconds below
    // moves the second record to 10:01:01.250.
    SimulatedPowerManagement power{machine, [&] { return time; }};
    power.sleepSystem();
    time += std::chrono::seconds{61};
    power.sleepSystem();
    EXPECT_EQ(machine.forcedSleeps(),
              (std::vector<std::string>{"2024-05-01T10:00:00.250Z", "2024-05-01T10:01:01.250Z"}));
    EXPECT_EQ(tool({"forced-sleeps", "--count"}).out, "2\n");
    EXPECT_EQ(tool({"forced-sleeps"}).out, "2024-05-01T10:00:00.250Z\n2024-05-01T10:01:01.250Z\n");
}

TEST_F(SimulatedMachineTest, WithoutAFolderReadingsAreUnknownAndWritesFail) {
    // The machine is constructed directly, not through create, so its folder does not exist.
    // Queries then answer with unknown values, while writes throw, because a lost write would
    // otherwise go unnoticed.
    SimulatedPowerManagement power{SimulatedMachine{tree.root() / "gone"}};
    EXPECT_EQ(power.powerSourcesInfo(), PowerSourcesInfo{});
    EXPECT_EQ(power.readSleepDisabled(), std::nullopt);
    EXPECT_THROW(power.setSleepDisabled(true), PowerManagementError);
    EXPECT_THROW(power.sleepSystem(), PowerManagementError);
}

TEST(SimulatedEvent, TextForm) {
    // Only the going-down event carries its reason in the text; for the wake event the word alone
    // stands for both kind and name.
    EXPECT_EQ(encodeSimulatedEvent({PowerEventKind::goingDown, "logout"}), "going-down logout");
    EXPECT_EQ(encodeSimulatedEvent({PowerEventKind::didWake, "wake"}), "wake");
    EXPECT_EQ(decodeSimulatedEvent("wake"), (PowerEvent{PowerEventKind::didWake, "wake"}));
    // Just the first space separates; the rest, including further spaces, is the reason.
    EXPECT_EQ(decodeSimulatedEvent("going-down restart now"), (PowerEvent{PowerEventKind::goingDown, "restart now"}));
    // Matching is strict: a trailing space, a different case or a control character in the reason
    // makes the whole text invalid.
    for (std::string_view bad : {"", "sleep", "wake ", "going-down \x1b[2J", "Wake"})
        EXPECT_EQ(decodeSimulatedEvent(bad), std::nullopt) << bad;
    // Overlong text is refused, not cut short.
    EXPECT_EQ(decodeSimulatedEvent("going-down " + std::string(600, 'x')), std::nullopt);
}

TEST_F(SimulatedMachineTest, EventsReachTheWatchingSource) {
    EXPECT_EQ(tool({"inject", "wake"}).status, 3); // nobody watching yet
    timers::PollEventLoop loop;                    // outlives the source
    // Constructing the source is what opens the socket, so from here on inject succeeds. The
    // events sent below wait in the socket until the loop runs, although start is called only
    // after the last of them.
    SimulatedPowerEventSource source{machine};
    EXPECT_TRUE(source.readEvents().empty());

    ASSERT_EQ(tool({"inject", "will-sleep"}).status, 0);
    ASSERT_EQ(tool({"inject", "wake"}).status, 0);
    ASSERT_EQ(tool({"inject", "going-down", "logout"}).status, 0);
    ASSERT_EQ(tool({"inject", "going-down-cancelled"}).status, 0);
    // One set command yields two events here, and they arrive with the power source first and the
    // lid second, although the arguments name the lid first.
    ASSERT_EQ(tool({"set", "lid", "closed", "ac", "false"}).status, 0);
    ASSERT_EQ(tool({"set", "low-power", "true"}).status, 0); // no event of its own

    const std::vector<PowerEvent> expected = {
        {PowerEventKind::willSleep, "will-sleep"},
        {PowerEventKind::didWake, "wake"},
        {PowerEventKind::goingDown, "logout"},
        {PowerEventKind::goingDownCancelled, "going-down-cancelled"},
        {PowerEventKind::powerSourceChanged, "lumivale-simctl set"},
        {PowerEventKind::lidChanged, "lumivale-simctl set"},
    };
    // Delivered on the loop the source is started on.
    std::vector<PowerEvent> delivered;
    bool gaveUp = false;
    // Ends the loop if events go missing, so that the test fails on the comparison below instead
    // of hanging.
    const timers::ScheduledTimer limit(loop, 30, [&gaveUp] { gaveUp = true; });
    source.start(loop, [&](const PowerEvent& event) { delivered.push_back(event); });
    loop.runUntil([&] { return gaveUp || delivered.size() >= expected.size(); });
    EXPECT_EQ(delivered, expected);
    // Nothing may be left over; an extra event from the low-power change would show up here or in
    // the comparison above.
    EXPECT_TRUE(source.readEvents().empty());
}

TEST_F(SimulatedMachineTest, MalformedDatagramsAreDropped) {
    SimulatedPowerEventSource source{machine};
    // Sends raw datagrams past the tool, which would reject such text itself. One datagram is one
    // event, so no line end is needed and "wake\n" is malformed.
    UniqueFd sender{::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0)};
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, machine.eventSocketPath().c_str());
    for (std::string_view datagram : {"explode", "wake\n", "lid-changed"})
        ASSERT_GE(::sendto(sender.get(), datagram.data(), datagram.size(), 0,
                           reinterpret_cast<const sockaddr*>(&address), sizeof address),
                  0);
    // The valid event comes last on purpose: the source has to read on past the two bad ones to
    // find it.
    EXPECT_EQ(source.readEvents(), (std::vector<PowerEvent>{{PowerEventKind::lidChanged, "lid-changed"}}));
}

TEST_F(SimulatedMachineTest, SocketOwnership) {
    {
        // The first source stays alive while the second takes over its path, which stands in for a
        // socket left behind. The event must reach the second one.
        SimulatedPowerEventSource first{machine};
        // A helper that crashed leaves its socket behind; the next one takes the path over.
        SimulatedPowerEventSource second{machine};
        EXPECT_TRUE(machine.sendEvent({PowerEventKind::didWake, "wake"}));
        EXPECT_EQ(second.readEvents().size(), 1u);
    }
    // Both sources are gone by now, and the socket file with them.
    EXPECT_FALSE(std::filesystem::exists(machine.eventSocketPath()));
    std::ofstream{machine.eventSocketPath()} << "not a socket\n";
    // Only a leftover socket may be replaced. An ordinary file at that path is somebody's data, so
    // the constructor throws.
    EXPECT_THROW(SimulatedPowerEventSource{machine}, SimulatedMachineError);
}

TEST(PowerEventKind, EveryKindReadsBackAndNoValueEncodesAsEmpty) {
    // The check is handed the table of kinds and texts itself, so the kinds are not listed a
    // second time here.
    testing::expectRoundTrips(powerEventKindTexts, "PowerEventKind");
}

} // namespace
} // namespace lumivale
