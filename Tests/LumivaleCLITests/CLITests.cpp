/*
 * Tests the command-line tool both inside the test process and as a real program. In-process,
 * parseInvocation turns the arguments into one kind of invocation or a UsageError, and cli::run
 * acts on it through a context whose streams, clock, home folder and notification center belong to
 * the test. The program tests start the tool with a file or pipe as input and collect what it
 * posts on a datagram channel in a temporary runtime folder. Exit codes, output and notifications
 * are checked together: ordinary commands explain a failure, while a hook has to stay silent and
 * exit with zero whatever it meets.
 */
#include "LumivaleCLITests/ToolProcess.h"
#include "Support/TemporaryFolder.h"
#include "Support/TestData.h"

#include "LumivaleCLI/CLI.h"
#include "LumivaleCLI/ExitCode.h"
#include "LumivaleCLI/StatusText.h"
#include "LumivaleCLI/TerminalSafeJSON.h"
#include "LumivaleIntegrations/AppChannel.h"
#include "LumivaleIntegrations/AppStateReportCoding.h"
#include "LumivaleXPC/LumivaleBuildConfig.h"
#include "Platform/DistributedNotifications/ChannelFolder.h"
#include "Platform/DistributedNotifications/DatagramNotificationCenter.h"
#include "Platform/DistributedNotifications/InProcessNotificationCenter.h"
#include "Platform/DistributedNotifications/Notification.h"
#include "Platform/FileDescriptor/UniqueFd.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>

namespace lumivale::cli {
namespace {

using testing::TemporaryFolder;

// The tool's clock in these tests, fixed so that the ages in the status text come out the same on
// each run.
const Date march1{1772399700};

TEST(Invocation, ParsesEveryVerb) {
    using V = std::vector<std::string>;
    // Gives empty text for anything but a command, so a wrong kind of invocation shows up as a
    // failed comparison with the expected URL.
    const auto url = [](const V& arguments) {
        const auto invocation = parseInvocation(arguments);
        const auto* command = std::get_if<CommandInvocation>(&invocation);
        return command ? command->url : "";
    };
    EXPECT_EQ(url({"on"}), "lumivale://on");
    EXPECT_EQ(url({"off"}), "lumivale://off");
    EXPECT_EQ(url({"toggle"}), "lumivale://toggle");
    // Both ends of the range are allowed: 1 and 1440 minutes.
    EXPECT_EQ(url({"timer", "1"}), "lumivale://timer?minutes=1");
    EXPECT_EQ(url({"timer", "1440"}), "lumivale://timer?minutes=1440");
    // Without an argument the URL carries no state at all, which differs from both on and off.
    EXPECT_EQ(url({"auto"}), "lumivale://auto");
    EXPECT_EQ(url({"auto", "on"}), "lumivale://auto?state=on");
    EXPECT_EQ(url({"auto", "off"}), "lumivale://auto?state=off");

    EXPECT_TRUE(std::holds_alternative<HelpInvocation>(parseInvocation({"--help"})));
    EXPECT_TRUE(std::holds_alternative<VersionInvocation>(parseInvocation({"--version"})));
    // std::get throws if the variant holds another kind, which fails the test.
    EXPECT_EQ(std::get<StatusInvocation>(parseInvocation({"status", "--json"})).json, true);
    // A hook tolerates the extra argument that 'on' refuses, and the agent's name is kept as
    // typed; it becomes lower case only in the posted event.
    EXPECT_EQ(std::get<HookInvocation>(parseInvocation({"hook", "Claude", "extra"})).agent, "Claude");
    // A missing agent is no usage error here, since a hook must not complain to the agent that
    // runs it.
    EXPECT_EQ(std::get<HookInvocation>(parseInvocation({"hook"})).agent, std::nullopt);

    // "--" ends the options of hold itself, so "-a" reaches rsync untouched.
    const auto hold = std::get<HoldInvocation>(
        parseInvocation({"hold", "--reason", "backup", "--simulated-machine", "/tmp/m", "--", "rsync", "-a"}));
    EXPECT_EQ(hold.reason, "backup");
    EXPECT_EQ(hold.simulatedMachine, "/tmp/m");
    EXPECT_EQ(hold.command, (V{"rsync", "-a"}));
    // Without "--" the first word that is no option starts the command. The later "--reason"
    // therefore belongs to make, not to hold.
    EXPECT_EQ(std::get<HoldInvocation>(parseInvocation({"hold", "make", "--reason", "x"})).command,
              (V{"make", "--reason", "x"}));

    const auto hooks = std::get<HooksInvocation>(parseInvocation({"hooks", "install", "codex"}));
    EXPECT_EQ(hooks.action, HooksInvocation::Action::install);
    EXPECT_EQ(hooks.agent, AgentIntegration::codex);
    // Asking for the state works without an agent, while install demands one.
    EXPECT_EQ(std::get<HooksInvocation>(parseInvocation({"hooks", "state"})).agent, std::nullopt);
}

// The messages are compared whole because users see them as they are, including the argument
// quoted back and the list of agents.
TEST(Invocation, RefusesWrongUsageWithAReason) {
    // For the timer, 0 and 1441 lie just outside the range, "30m" has trailing text and "+5" a
    // sign. The 20-digit number exceeds 64 bits and must be refused, not wrapped into the range.
    // Agent names are case-sensitive for 'hooks', so "Claude" is unknown here although 'hook'
    // takes it.
    const struct {
        std::vector<std::string> arguments;
        const char* message;
    } cases[] = {
        {{}, "a command is missing"},
        {{"sleep"}, "unknown command 'sleep'"},
        {{"on", "now"}, "unexpected argument 'now' after 'on'"},
        {{"timer"}, "'timer' needs the number of minutes, 1 to 1440"},
        {{"timer", "0"}, "'0' is not a number of minutes from 1 to 1440"},
        {{"timer", "1441"}, "'1441' is not a number of minutes from 1 to 1440"},
        {{"timer", "30m"}, "'30m' is not a number of minutes from 1 to 1440"},
        {{"timer", "+5"}, "'+5' is not a number of minutes from 1 to 1440"},
        {{"timer", "99999999999999999999"}, "'99999999999999999999' is not a number of minutes from 1 to 1440"},
        {{"auto", "maybe"}, "'auto' takes 'on' or 'off', not 'maybe'"},
        {{"status", "--yaml"}, "unexpected argument '--yaml' after 'status'"},
        {{"hold"}, "'hold' needs a command to run"},
        {{"hold", "--reason"}, "'--reason' needs a text"},
        {{"hold", "--simulated-machine"}, "'--simulated-machine' needs a folder"},
        {{"hold", "--wait", "make"}, "unknown option '--wait' for 'hold'"},
        {{"hooks"}, "'hooks' needs an action: state, install or uninstall"},
        {{"hooks", "install"}, "'hooks install' needs an agent: one of claude, codex, gemini, qwen, droid"},
        {{"hooks", "install", "Claude"}, "unknown agent 'Claude'; use one of claude, codex, gemini, qwen, droid"},
        {{"hooks", "repair", "claude"}, "unknown hooks action 'repair'; use state, install or uninstall"},
    };
    for (const auto& c : cases) {
        const auto invocation = parseInvocation(c.arguments);
        // Has to stop the test on a mismatch, since std::get on the next line would throw before
        // the message named the case.
        ASSERT_TRUE(std::holds_alternative<UsageError>(invocation)) << c.message;
        EXPECT_EQ(std::get<UsageError>(invocation).message, c.message);
    }
}

class CLIRun : public ::testing::Test {
protected:
    // Clears both streams first, so expectations see the output of the latest call only. The
    // context is built anew each time, but its functions read hookInput and report when called, so
    // a test can change them between runs. The hold function starts no process; it returns 42, a
    // value that is easy to recognise when it comes back as the exit code.
    int run(const std::vector<std::string>& arguments) {
        out.str("");
        err.str("");
        CLIContext context{
            .out = out,
            .err = err,
            .poster = center,
            .readHookInput = [this] { return hookInput; },
            .runningAppReport = [this] { return report; },
            .now = [] { return march1; },
            .home = home.path(),
            .toolPath = "/opt/lumivale/bin/lumivale",
            .hold = [](const HoldInvocation&) { return 42; },
        };
        return cli::run(parseInvocation(arguments), context);
    }

    // Installing hooks edits settings files under the home folder, so this one keeps the test away
    // from the user's own.
    TemporaryFolder home;
    // Serves as the tool's poster and as the place where tests add observers; it also keeps what
    // was posted.
    notifications::InProcessNotificationCenter center;
    // Empty stands for input that could not be read, as opposed to text that is not JSON.
    std::optional<std::string> hookInput;
    // Empty means that no application is running.
    std::optional<AppStateReport> report;
    std::ostringstream out, err;
};

TEST_F(CLIRun, CommandsTellWhetherTheApplicationListens) {
    // The center exists, but nobody observes the command yet, and that is what decides between
    // notRunning and success.
    EXPECT_EQ(run({"timer", "30"}), notRunning);
    EXPECT_EQ(err.str(), "lumivale: Lumivale is not running, so nothing received the command\n");

    std::vector<std::string> urls;
    const auto observation = center.addObserver(AppChannel::commandName(), [&](const notifications::Notification& n) {
        urls.push_back(n.userInfo->at("url").get<std::string>());
    });
    EXPECT_EQ(run({"timer", "30"}), success);
    EXPECT_EQ(run({"auto", "off"}), success);
    EXPECT_EQ(urls, (std::vector<std::string>{"lumivale://timer?minutes=30", "lumivale://auto?state=off"}));
    // A delivered command prints nothing.
    EXPECT_EQ(out.str(), "");

    EXPECT_EQ(run({"timer", "soon"}), usage);
    // The reason comes first, then a pointer to the help, both on the error stream.
    EXPECT_EQ(err.str(), "lumivale: 'soon' is not a number of minutes from 1 to 1440\n"
                         "Run 'lumivale --help' for the commands.\n");
    // The exit code of hold is handed back unchanged.
    EXPECT_EQ(run({"hold", "make"}), 42);
}

TEST_F(CLIRun, HookPostsTheEventAndNeverComplains) {
    hookInput = R"({"hook_event_name":"Stop","session_id":"s1"})";
    // No observer is registered, yet the result is success; an ordinary command would return
    // notRunning here.
    EXPECT_EQ(run({"hook", "Codex"}), success);
    ASSERT_EQ(center.posted.size(), 1u);
    // The event "Stop" becomes "idle" and "Codex" becomes "codex". The input names no working
    // folder, so the message has no "cwd" key either.
    EXPECT_EQ(center.posted[0].userInfo, (json::Value{{"agent", "codex"}, {"session", "s1"}, {"event", "idle"}}));

    for (const std::optional<std::string>& input :
         {std::optional<std::string>("garbage"), std::optional<std::string>()}) {
        hookInput = input;
        EXPECT_EQ(run({"hook", "claude"}), success);
    }
    EXPECT_EQ(run({"hook"}), success);
    // Still only the first event: garbage, unreadable input and a missing agent each posted
    // nothing.
    EXPECT_EQ(center.posted.size(), 1u);
    EXPECT_EQ(out.str() + err.str(), "");
}

TEST_F(CLIRun, StatusShowsTheRunningApplicationSafely) {
    EXPECT_EQ(run({"status"}), notRunning);
    EXPECT_EQ(err.str(), "lumivale: Lumivale is not running\n");

    // The session's folder name carries an escape sequence that would set a terminal's title, and
    // a character that reverses the text direction. Both can occur in a real path, so the two
    // output formats have to neutralise them.
    report = AppStateReport{
        .pid = 4711,
        .updatedAt = march1,
        .status = "holding",
        .mode = "timed",
        .holdingSince = march1 - 3930,
        .remaining = 1140.5,
        .holdingLease = true,
        .watchedProcessesRunning = {"make"},
        .hookIntegratedAgents = {"claude"},
        .agents = {AgentActivity{"claude", "s1", "/home/u/\x1b]0;pwned\x07p\u202E", AgentState::working, march1,
                                 march1}},
    };
    EXPECT_EQ(run({"status"}), success);
    // Remaining time rounds up: 1140.5 s is just over 19 minutes and shows as 20. Elapsed time
    // rounds down: 3930 s is 65.5 minutes and shows as 1 h 5 min. The folder loses its control
    // characters but keeps the printable rest of the sequence.
    EXPECT_EQ(out.str(), "Status: holding (timed)\n"
                         "Remaining: 20 min\n"
                         "Holding since: 1 h 5 min ago\n"
                         "Helper lease: held\n"
                         "Watched processes running: make\n"
                         "Agents counted from hooks: claude\n"
                         "Agent sessions:\n"
                         "  claude/s1: working, /home/u/]0;pwnedp\n"
                         "Application process: 4711\n");

    out.str("");
    EXPECT_EQ(run({"status", "--json"}), success);
    // Unlike the text, JSON loses nothing: the characters are escaped, so parsing the output gives
    // back the whole report.
    EXPECT_EQ(appStateReportFromJSON(json::parse(out.str())), *report);
    EXPECT_NE(out.str().find(R"(/home/u/\u001b]0;pwned\u0007p\u202e")"), std::string::npos) << out.str();

    // After the hold ended the report still tells when it began, which is no longer a hold.
    out.str("");
    report->status = "ended";
    report->endReason = "userStopped";
    report->remaining.reset();
    // 20 seconds would round down to 0 minutes, so the text says "less than a minute" instead.
    report->holdingSince = march1 - 20;
    report->holdingLease = false;
    EXPECT_EQ(run({"status"}), success);
    EXPECT_NE(out.str().find("Status: ended (timed), ended: userStopped\nLast hold began: less than a minute ago\n"),
              std::string::npos)
        << out.str();
}

TEST(TerminalSafeJSON, EscapesWhatATerminalActsOnAndKeepsTheRest) {
    // The rows hold the edges of the escaped ranges: U+0080 to U+009F, U+2028 and U+2029, U+202A
    // to U+202E, and U+2066 to U+2069. The last row holds characters directly beside them, such as
    // U+00A0, U+2027 and U+202F, so a range that is one too wide fails as well.
    const struct {
        std::string text, escaped;
    } cases[] = {
        {"\x7f", "\\u007f"},
        {"\u0080\u009B\u009f", "\\u0080\\u009b\\u009f"},
        {"\u2028\u2029", "\\u2028\\u2029"},
        {"\u202A\u202E\u2066\u2069", "\\u202a\\u202e\\u2066\\u2069"},
        // Neighbours that terminals show as they are stay unescaped.
        {"\u00a0\u00e9\u2027\u202f\u2065\u206a\u20ac\U0001F600 ~",
         "\u00a0\u00e9\u2027\u202f\u2065\u206a\u20ac\U0001F600 ~"},
    };
    for (const auto& c : cases) {
        const std::string json = json::writePretty(json::Value{{"k", c.text}});
        const std::string safe = terminalSafeJSON(json);
        EXPECT_NE(safe.find(c.escaped), std::string::npos) << safe;
        // Escaping may change only the spelling: both texts have to parse to the same value.
        EXPECT_EQ(json::parse(safe), json::parse(json));
    }
}

// The second argument asks for rounding up. One second then counts as a minute, while 59 seconds
// rounded down give none.
TEST(StatusText, MinutesRoundAsAsked) {
    EXPECT_EQ(minutesText(0, true), "0 min");
    EXPECT_EQ(minutesText(1, true), "1 min");
    EXPECT_EQ(minutesText(59, false), "0 min");
    EXPECT_EQ(minutesText(3600, true), "1 h");
    // 3601 s rounds up to 61 minutes, hence 1 h 1 min; an even hour is written without its
    // minutes.
    EXPECT_EQ(minutesText(3601, true), "1 h 1 min");
    EXPECT_EQ(minutesText(-30, true), "0 min");
    // Any number the file may hold: clamped before it becomes an integer.
    EXPECT_EQ(minutesText(1e300, true), "35791394 h 7 min");
    // The limit is the largest 32-bit integer, in minutes: 35791394 * 60 + 7 = 2147483647.
    EXPECT_EQ(minutesText(std::numeric_limits<double>::infinity(), false), "35791394 h 7 min");
    // NaN compares false with everything, so an ordinary clamp may let it through, and converting
    // it to an integer is undefined. It has to be turned into 0 explicitly.
    EXPECT_EQ(minutesText(std::numeric_limits<double>::quiet_NaN(), true), "0 min");
    EXPECT_EQ(minutesText(-1e300, true), "0 min");
    // Any number the file may hold: clamped before it becomes an integer.
    EXPECT_EQ(minutesText(1e300, true), "35791394 h 7 min");
    EXPECT_EQ(minutesText(std::numeric_limits<double>::infinity(), false), "35791394 h 7 min");
    EXPECT_EQ(minutesText(std::numeric_limits<double>::quiet_NaN(), true), "0 min");
    EXPECT_EQ(minutesText(-1e300, true), "0 min");
}

TEST_F(CLIRun, HooksInstallStateAndUninstallTellTheApplication) {
    // Counts the notices by which the application learns that a hook configuration has changed.
    int changes = 0;
    const auto observation = center.addObserver(AppChannel::integrationsChangedName(),
                                                [&](const notifications::Notification&) { ++changes; });
    const auto settings = home.path() / ".claude" / "settings.json";

    EXPECT_EQ(run({"hooks", "state", "claude"}), success);
    EXPECT_EQ(out.str(), "claude: not installed (" + settings.string() + ")\n");

    EXPECT_EQ(run({"hooks", "install", "claude"}), success);
    EXPECT_EQ(out.str(), "Installed the Claude Code hooks in " + settings.string() + ".\n");
    // Exactly one, so the state request before it sent no notice.
    EXPECT_EQ(changes, 1);
    std::stringstream written;
    written << std::ifstream(settings).rdbuf();
    // The agent starts the tool by this path, so the file has to contain the toolPath given in the
    // context.
    EXPECT_NE(written.str().find("/opt/lumivale/bin/lumivale"), std::string::npos);

    EXPECT_EQ(run({"hooks", "install", "claude"}), success);
    EXPECT_EQ(out.str(), "The Claude Code hooks in " + settings.string() + " are up to date.\n");
    EXPECT_EQ(changes, 1); // nothing changed, nothing to tell

    EXPECT_EQ(run({"hooks", "uninstall", "claude"}), success);
    // Removing the hooks is a change too and is announced like the installation.
    EXPECT_EQ(changes, 2);

    const auto codex = home.path() / ".codex" / "hooks.json";
    std::filesystem::create_directories(codex.parent_path());
    // Rewriting the file as JSON would drop the user's comment, so the tool has to refuse and
    // leave the edit to the user.
    std::ofstream(codex) << "{ // a comment\n}";
    EXPECT_EQ(run({"hooks", "install", "codex"}), failure);
    EXPECT_EQ(err.str(), "lumivale: " + codex.string() +
                             " contains comments, which Lumivale cannot keep when it edits the file; remove the "
                             "comments or add the hooks by hand\n");
    // An unusable configuration is a valid answer to a question about the state, so it goes to the
    // output with success, whereas install fails.
    EXPECT_EQ(run({"hooks", "state", "codex"}), success);
    // rfind with position 0 tests for a prefix; the reason that follows the path is left open.
    EXPECT_EQ(out.str().rfind("codex: configuration not usable: " + codex.string(), 0), 0u) << out.str();
}

// --- The real program, as the agents run it ----------------------------------------------------

class HookProgram : public ::testing::Test {
protected:
    std::filesystem::path data(const char* name) { return testing::testDataFolder() / name; }
    // Points the program's runtime and home folders at a temporary one, so it can neither reach an
    // application the developer is running nor touch real settings.
    std::vector<std::string> environment() {
        return {"XDG_RUNTIME_DIR=" + runtime.path().string(), "HOME=" + runtime.path().string(), "PATH=/usr/bin:/bin"};
    }
    testing::ToolRun hook(const char* agent, const std::filesystem::path& input) {
        return testing::runTool({"hook", agent}, input, environment(), scratch.path());
    }

    // runtime has to be declared before folder, whose initialiser uses it; members are initialised
    // in declaration order.
    TemporaryFolder runtime, scratch;
    // Has to match the channel folder that the program works out by itself from XDG_RUNTIME_DIR,
    // or the events would miss the test's center.
    std::filesystem::path folder = runtime.path() / LumivaleBuildConfig::bundleID();
};

TEST_F(HookProgram, PostsEventsFromRealAgentInputs) {
    // Listens before the program starts, because a datagram sent without a receiver is not kept
    // for later.
    notifications::DatagramNotificationCenter center(folder);
    std::vector<json::Value> received;
    const auto observation = center.addObserver(
        AgentEvent::notificationName(), [&](const notifications::Notification& n) { received.push_back(*n.userInfo); });

    // An empty userInfo means that the input must post nothing. The two notification inputs show
    // why this matters: one asking for permission makes the session idle, one about authentication
    // says nothing about its work.
    const struct {
        const char* agent;
        const char* file;
        std::optional<json::Value> userInfo;
    } cases[] = {
        {"claude", "claude-pre-tool-use.json",
         json::Value{{"agent", "claude"},
                     {"session", "9f1c2b7e-4d3a-4f5e-8a61-2b0c9d7e6f10"},
                     {"event", "heartbeat"},
                     {"cwd", "/home/dev/shop"}}},
        {"claude", "claude-notification-permission.json",
         json::Value{{"agent", "claude"},
                     {"session", "9f1c2b7e-4d3a-4f5e-8a61-2b0c9d7e6f10"},
                     {"event", "idle"},
                     {"cwd", "/home/dev/shop"}}},
        {"claude", "claude-notification-auth.json", std::nullopt},
        {"claude", "claude-session-end.json",
         json::Value{{"agent", "claude"},
                     {"session", "9f1c2b7e-4d3a-4f5e-8a61-2b0c9d7e6f10"},
                     {"event", "ended"},
                     {"cwd", "/home/dev/shop"}}},
        {"codex", "codex-stop.json",
         json::Value{{"agent", "codex"},
                     {"session", "0199a7c3-51f2-7d40-9b8e-3c5a1e2f4d60"},
                     {"event", "idle"},
                     {"cwd", "/home/dev/api"}}},
        {"gemini", "gemini-before-tool.json",
         json::Value{{"agent", "gemini"},
                     {"session", "c0ffee00-1234-4abc-9def-0123456789ab"},
                     {"event", "heartbeat"},
                     {"cwd", "/home/dev/ml \u202Eevil"}}}, // sanitizing is the application's job
        {"qwen", "qwen-user-prompt.json",
         json::Value{{"agent", "qwen"}, {"session", "qwen-7f3e"}, {"event", "working"}, {"cwd", "/home/dev/docs"}}},
        {"droid", "droid-session-start.json",
         json::Value{{"agent", "droid"}, {"session", "droid-2b41"}, {"event", "started"}, {"cwd", "/home/dev/infra"}}},
    };
    for (const auto& c : cases) {
        // Drops the previous event, so the comparison below also proves that this run posted
        // exactly one.
        received.clear();
        const auto result = hook(c.agent, data(c.file));
        EXPECT_EQ(result.exitStatus, 0) << c.file;
        EXPECT_EQ(result.out + result.err, "") << c.file;
        // The program has exited by now, so its datagram is already queued and no waiting is
        // needed.
        center.dispatchPending();
        if (c.userInfo) EXPECT_EQ(received, std::vector<json::Value>{*c.userInfo}) << c.file;
        else EXPECT_TRUE(received.empty()) << c.file;
    }
}

TEST_F(HookProgram, PostsWhileTheAgentKeepsItsInputOpen) {
    notifications::DatagramNotificationCenter center(folder);
    int received = 0;
    const auto observation =
        center.addObserver(AgentEvent::notificationName(), [&](const notifications::Notification&) { ++received; });

    const auto fifo = scratch.path() / "input";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO for reading and writing does not block on Linux, and it keeps a writing end
    // open, so the reader gets no end of file. O_CLOEXEC keeps this descriptor out of the started
    // program.
    const UniqueFd agentSide(::open(fifo.c_str(), O_RDWR | O_CLOEXEC)); // never sees end of file
    ASSERT_TRUE(agentSide);
    std::stringstream input;
    input << std::ifstream(data("claude-pre-tool-use.json")).rdbuf();
    // Nobody reads yet, so the whole input has to fit into the pipe's buffer.
    ASSERT_EQ(::write(agentSide.get(), input.str().data(), input.str().size()), ssize_t(input.str().size()));

    // The program has to notice by itself that the JSON is complete.
    const auto result = hook("claude", fifo); // waiting for end of file would post nothing
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out + result.err, "");
    center.dispatchPending();
    EXPECT_EQ(received, 1);
}

TEST_F(HookProgram, ExitsZeroSilentlyWhateverHappens) {
    std::ofstream(scratch.path() / "garbage.json") << "{ not json";
    std::ofstream(scratch.path() / "empty.json") << "";
    // The first input is valid but this test makes no center, so the post finds no receiver. The
    // others fail earlier, at the input or at the agent's name.
    const std::vector<std::pair<std::vector<std::string>, std::filesystem::path>> runs = {
        {{"hook", "claude"}, data("claude-pre-tool-use.json")}, // nobody listens
        {{"hook", "claude"}, scratch.path() / "garbage.json"},
        {{"hook", "claude"}, scratch.path() / "empty.json"},
        {{"hook"}, data("claude-pre-tool-use.json")},
        {{"hook", "not an agent"}, data("claude-pre-tool-use.json")},
    };
    for (const auto& [arguments, input] : runs) {
        // Calls runTool directly, since the hook helper adds an agent to each run and one case has
        // none.
        const auto result = testing::runTool(arguments, input, environment(), scratch.path());
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(result.out + result.err, "");
    }
    // Without a runtime folder there is no channel, and still no complaint.
    const auto result =
        testing::runTool({"hook", "claude"}, data("claude-pre-tool-use.json"), {"PATH=/usr/bin:/bin"}, scratch.path());
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out + result.err, "");
}

TEST_F(HookProgram, CommandsAndUsageFromTheProgram) {
    // An empty file as input keeps the program away from the test runner's own.
    std::ofstream(scratch.path() / "empty") << "";
    const auto stdin = scratch.path() / "empty";
    auto result = testing::runTool({"on"}, stdin, environment(), scratch.path());
    EXPECT_EQ(result.exitStatus, notRunning);
    EXPECT_EQ(result.err, "lumivale: Lumivale is not running, so nothing received the command\n");

    result = testing::runTool({"--help"}, stdin, environment(), scratch.path());
    EXPECT_EQ(result.exitStatus, success);
    // Help that was asked for goes to the output stream with success, unlike the hint after a
    // usage error.
    EXPECT_EQ(result.out, usageText());

    result = testing::runTool({"bogus"}, stdin, environment(), scratch.path());
    EXPECT_EQ(result.exitStatus, usage);

    result = testing::runTool({"status"}, stdin, environment(), scratch.path());
    // The runtime folder is new for this test, so status finds no running application either.
    EXPECT_EQ(result.exitStatus, notRunning);
}

} // namespace
} // namespace lumivale::cli
