#include "LumivaleController/Commands/URLCommandPolicy.h"
#include "LumivaleController/Commands/URLConfirmationGate.h"
#include "LumivaleController/Commands/URLSenderResolver.h"
#include "Platform/ProcessInspection/FakeProcessInspector.h"

#include <gtest/gtest.h>

#include <map>

namespace lumivale {
namespace {

using Liveness = SenderProcessFacts::Liveness;
using App = SenderProcessFacts::App;

TEST(URLSenderResolver, Resolve) {
    struct Case {
        std::optional<pid_t> pid;
        std::optional<SenderProcessFacts> facts;
        std::optional<URLCommandSender> sender;
    };
    const SenderProcessFacts browser{.liveness = Liveness::zombie,
                                     .app =
                                         App{.bundleID = "org.mozilla.firefox", .name = "Firefox", .handlesWeb = true},
                                     .processName = "firefox"};
    const std::vector<Case> cases{
        {std::nullopt, browser, std::nullopt},
        {0, browser, std::nullopt},
        {-4, browser, std::nullopt},
        {7, std::nullopt, std::nullopt},
        // An application is judged as such whatever its liveness.
        {7, browser,
         URLCommandSender{.pid = 7, .bundleID = "org.mozilla.firefox", .name = "Firefox", .handlesWeb = true}},
        {7, SenderProcessFacts{.liveness = Liveness::running, .app = App{}, .processName = "thing"},
         URLCommandSender{.pid = 7, .name = "thing"}},
        {8, SenderProcessFacts{.liveness = Liveness::running, .processName = "bash", .executablePath = "/usr/bin/bash"},
         URLCommandSender{.pid = 8, .name = "bash"}},
        {8, SenderProcessFacts{.liveness = Liveness::gone}, URLCommandSender{.pid = 8, .exited = true}},
        {8, SenderProcessFacts{.liveness = Liveness::zombie, .processName = "sh"},
         URLCommandSender{.pid = 8, .name = "sh", .exited = true}},
        {8, SenderProcessFacts{.liveness = Liveness::unreadable}, URLCommandSender{.pid = 8, .exited = true}},
        // No path is trusted on Linux: the open tools are what browsers run too.
        {9, SenderProcessFacts{.liveness = Liveness::running, .executablePath = "/usr/bin/open"},
         URLCommandSender{.pid = 9}},
    };
    for (const auto& c : cases) EXPECT_EQ(URLSenderResolver::resolve(c.pid, c.facts), c.sender);
    EXPECT_TRUE(URLSenderResolver::trustedToolPaths().empty());
}

TEST(URLCommandPolicy, NeedsConfirmation) {
    const std::optional<std::string> own = "org.lumivale.Lumivale";
    const auto start = LumivaleCommand::on();
    struct Case {
        std::optional<URLCommandSender> sender;
        bool asks;
    };
    const std::vector<Case> cases{
        {std::nullopt, true},
        {URLCommandSender{.name = "bash"}, true}, // no process ID
        // Exited or unreadable senders ask: a web page can make a short-lived one.
        {URLCommandSender{.pid = 5, .exited = true}, true},
        {URLCommandSender{.pid = 5, .name = "sh", .exited = true}, true},
        {URLCommandSender{.pid = 5, .trustedTool = true}, false},
        {URLCommandSender{.pid = 5, .bundleID = "org.lumivale.Lumivale"}, false},
        {URLCommandSender{.pid = 5, .bundleID = "org.lumivale.lumivale"}, true},
        {URLCommandSender{.pid = 5, .bundleID = "com.raycast.macos"}, false},
        {URLCommandSender{.pid = 5, .bundleID = "COM.APPLE.SHORTCUTS"}, false},
        {URLCommandSender{.pid = 5, .bundleID = "com.apple.scripteditor2"}, false},
        {URLCommandSender{.pid = 5, .bundleID = "org.mozilla.firefox", .handlesWeb = true}, true},
        {URLCommandSender{.pid = 5, .bundleID = "org.gnome.TextEditor"}, true},
        {URLCommandSender{.pid = 5}, true},
        {URLCommandSender{.pid = 5, .name = "firefox", .handlesWeb = true}, true},
        {URLCommandSender{.pid = 5, .name = "bash"}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(URLCommandPolicy::needsConfirmation(start, c.sender, own), c.asks)
            << testing::PrintToString(c.sender ? c.sender->name : std::nullopt);
        EXPECT_EQ(URLCommandPolicy::needsConfirmation(LumivaleCommand::timer(30), c.sender, own), c.asks);
        // Commands that only stop never ask.
        EXPECT_FALSE(URLCommandPolicy::needsConfirmation(LumivaleCommand::off(), c.sender, own));
        EXPECT_FALSE(URLCommandPolicy::needsConfirmation(LumivaleCommand::setAuto(false), c.sender, own));
    }
    // Without an own identifier nothing matches it.
    EXPECT_TRUE(URLCommandPolicy::needsConfirmation(
        start, URLCommandSender{.pid = 5, .bundleID = "org.lumivale.Lumivale"}, std::nullopt));
    EXPECT_EQ(URLCommandPolicy::trustedApps().size(), 7u);
}

TEST(URLConfirmationGate, OneQuestionAtATime) {
    using D = URLConfirmationGate::Decision;
    URLConfirmationGate gate;
    EXPECT_EQ(gate.decide(false), D::run);
    EXPECT_EQ(gate.decide(true), D::ask);
    EXPECT_TRUE(gate.isPending());
    EXPECT_EQ(gate.decide(true), D::drop);
    EXPECT_FALSE(gate.pendingWasCancelled());
    EXPECT_EQ(gate.decide(false), D::runCancellingPending);
    EXPECT_TRUE(gate.pendingWasCancelled());
    gate.confirmationFinished();
    EXPECT_FALSE(gate.isPending());
    EXPECT_FALSE(gate.pendingWasCancelled());
    EXPECT_EQ(gate.decide(true), D::ask);
    EXPECT_FALSE(gate.pendingWasCancelled());
}

TEST(URLConfirmationGate, AQuestionTokenFinishesHoweverTheQuestionEnds) {
    using D = URLConfirmationGate::Decision;
    URLConfirmationGate gate;
    {
        ASSERT_EQ(gate.decide(true), D::ask);
        const auto question = gate.question();
        EXPECT_TRUE(question.mayRun());
        EXPECT_EQ(gate.decide(false), D::runCancellingPending);
        EXPECT_FALSE(question.mayRun());
    } // the window went away without an answer
    EXPECT_FALSE(gate.isPending());
    ASSERT_EQ(gate.decide(true), D::ask);

    // A token that outlives its question (finished by hand) leaves the next question alone.
    std::optional<URLConfirmationGate::Question> stale(gate.question());
    gate.confirmationFinished();
    ASSERT_EQ(gate.decide(true), D::ask);
    auto current = gate.question();
    EXPECT_FALSE(stale->mayRun());
    stale.reset();
    EXPECT_TRUE(gate.isPending());
    EXPECT_TRUE(current.mayRun());
    auto moved = std::move(current);
    EXPECT_TRUE(moved.mayRun());
}

TEST(URLSenderResolver, ApplicationIDFromControlGroups) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
        {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/app-gnome-firefox\\x2desr-4242.scope\n",
         "firefox-esr"},
        {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/app-org.kde.konsole-7a3f.scope\n",
         "org.kde.konsole"},
        {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/app-flatpak-org.mozilla.firefox-11.scope\n",
         "org.mozilla.firefox"},
        {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/app-org.gnome.Nautilus@1a2b.service\n",
         "org.gnome.Nautilus"},
        {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/"
         "app-gnome-org.gnome.Evolution\\x2dalarm\\x2dnotify-autostart.service\n",
         "org.gnome.Evolution-alarm-notify"},
        {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/app-gnome-org.gnome.Terminal.service\n",
         "org.gnome.Terminal"},
        {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/app-gnome-code-99.scope/sub\n", "code"},
        {"12:cpu:/\n1:name=systemd:/user.slice/user@1000.service/app.slice/app-gnome-gedit-1.scope\n0::/\n", "gedit"},
        {"1:name=systemd:/user.slice/user@1000.service/app.slice/app-gnome-gedit-1.scope\n", "gedit"},
        {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/vte-spawn-0c1d.scope\n", std::nullopt},
        {"0::/user.slice/user-1000.slice/session-2.scope\n", std::nullopt},
        {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/app-x.scope\n", std::nullopt},
        {"0::/app.slice/app-gnome-bad\\x2-1.scope\n", std::nullopt},
        {"0::/app.slice/app-gnome-bad\\x2f-1.scope\n", std::nullopt}, // "/" is no identifier character
        {"", std::nullopt},
        // A snap's scope names the snap and its app: its desktop entry is "<snap>_<app>".
        {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/"
         "snap.firefox.firefox-2e4d1f1c-9a3b-4c1d-8e5f-0123456789ab.scope\n",
         "firefox_firefox"},
        {"0::/user.slice/user-1000.slice/user@1000.service/"
         "snap.firefox.firefox.2e4d1f1c-9a3b-4c1d-8e5f-0123456789ab.scope\n",
         "firefox_firefox"},
        {"0::/app.slice/snap.snap\\x2dstore.snap\\x2dstore-2e4d1f1c-9a3b-4c1d-8e5f-0123456789ab.scope\n",
         "snap-store_snap-store"},
        {"0::/app.slice/snap.firefox_esr.firefox-2e4d1f1c-9a3b-4c1d-8e5f-0123456789ab.scope\n", "firefox+esr_firefox"},
        {"0::/app.slice/snap.firefox.hook.configure-2e4d1f1c-9a3b-4c1d-8e5f-0123456789ab.scope\n", std::nullopt},
        {"0::/app.slice/snap.firefox.firefox-1234.scope\n", std::nullopt},
        {"0::/app.slice/snap.firefox.firefox.service\n", std::nullopt},
    };
    for (const auto& [groups, id] : cases) EXPECT_EQ(URLSenderResolver::applicationID(groups), id) << groups;
}

class TableApplications final : public DesktopApplications {
public:
    std::optional<Entry> entry(std::string_view id) const override {
        const auto found = entries.find(std::string(id));
        if (found == entries.end()) return std::nullopt;
        return found->second;
    }
    std::optional<WebBrowser> webBrowser(std::string_view path) const override {
        const auto found = browsers.find(std::string(path));
        if (found == browsers.end()) return std::nullopt;
        return found->second;
    }

    std::map<std::string, Entry> entries;
    std::map<std::string, WebBrowser> browsers;
};

// A desktop session: the user manager (pid 900), the shell of the desktop, a browser started by
// it in its own scope, a terminal with a shell in its own scope, and the forwarder at pid 100.
class SenderChain : public ::testing::Test {
protected:
    static constexpr const char* session = "0::/user.slice/user-1000.slice/user@1000.service/";
    static constexpr const char* firefoxScope = "app.slice/app-gnome-firefox\\x2desr-920.scope";
    static constexpr const char* terminalScope = "app.slice/app-gnome-org.gnome.Terminal-930.scope";

    struct Process {
        pid_t pid;
        pid_t parent;
        std::string name;
        std::string exe;
        std::string group;
        std::vector<std::string> arguments = {};
        Liveness liveness = Liveness::running;
    };

    void add(const Process& p) {
        processes.processes[p.pid] = {.executablePath = p.exe,
                                      .name = p.name,
                                      .arguments = p.arguments,
                                      .liveness = p.liveness,
                                      .parent = p.parent,
                                      .controlGroups = std::string(session) + p.group};
    }
    void add(pid_t pid, pid_t parent, std::string name, std::string exe, std::string group,
             Liveness liveness = Liveness::running) {
        add({pid, parent, std::move(name), std::move(exe), std::move(group), {}, liveness});
    }

    void SetUp() override {
        add(1, 0, "systemd", "/usr/lib/systemd/systemd", "init.scope");
        add(900, 1, "systemd", "/usr/lib/systemd/systemd", "init.scope");
        add(910, 900, "gnome-shell", "/usr/bin/gnome-shell", "session.slice/org.gnome.Shell@wayland.service");
        add(920, 910, "firefox-esr", "/usr/lib/firefox-esr/firefox-esr", firefoxScope);
        add(921, 920, "Isolated Web Co", "/usr/lib/firefox-esr/firefox-esr", firefoxScope);
        add(930, 910, "gnome-terminal-", "/usr/libexec/gnome-terminal-server", terminalScope);
        add(931, 930, "bash", "/usr/bin/bash", terminalScope);
        applications.entries["firefox-esr"] = {.name = "Firefox ESR", .handlesWeb = true};
        applications.entries["org.gnome.Terminal"] = {.name = "Terminal", .handlesWeb = false};
        // A browser started from the terminal, known by the program it runs.
        add(940, 931, "chromium", "/usr/lib/chromium/chromium", terminalScope);
        applications.browsers["/usr/lib/chromium/chromium"] = {.id = "chromium", .name = "Chromium"};
    }

    URLSenderResolver::Located locate() const { return URLSenderResolver::locate(100, processes, applications, own); }
    std::optional<URLCommandSender> sender() const {
        const auto located = locate();
        return URLSenderResolver::resolve(located.pid, located.facts);
    }
    bool asks() const {
        return URLCommandPolicy::needsConfirmation(LumivaleCommand::on(), sender(), "org.lumivale.Lumivale");
    }

    process::FakeProcessInspector processes;
    TableApplications applications;
    URLSenderResolver::OwnApplication own{"org.lumivale.Lumivale", "/usr/bin/lumivale-app"};
};

TEST_F(SenderChain, ABrowserIsFoundPastTheOpenToolsAndAsked) {
    add(200, 920, "xdg-open", "/usr/bin/dash", firefoxScope);
    add(201, 200, "gio", "/usr/bin/gio", firefoxScope);
    add(202, 201, "sh", "/usr/bin/dash", firefoxScope);
    add(100, 202, "lumivale-open", "/usr/bin/lumivale-app", firefoxScope);
    EXPECT_EQ(locate().pid, 920);
    EXPECT_EQ(sender(),
              (URLCommandSender{.pid = 920, .bundleID = "firefox-esr", .name = "Firefox ESR", .handlesWeb = true}));
    EXPECT_TRUE(asks());
}

TEST_F(SenderChain, AShellInATerminalIsANamedSenderThatRunsUnasked) {
    add(200, 931, "xdg-open", "/usr/bin/dash", "app.slice/app-gnome-org.gnome.Terminal-930.scope");
    add(100, 200, "lumivale-open", "/usr/bin/lumivale-app", "app.slice/app-gnome-org.gnome.Terminal-930.scope");
    // The shell lies in the terminal's scope but is not the terminal itself.
    EXPECT_EQ(sender(), (URLCommandSender{.pid = 931, .name = "bash"}));
    EXPECT_FALSE(asks());
}

TEST_F(SenderChain, AShellThatNoOpenToolRanIsTheSender) {
    add(100, 931, "lumivale-open", "/usr/bin/lumivale-app", "app.slice/app-gnome-org.gnome.Terminal-930.scope");
    EXPECT_EQ(locate().pid, 931);
    // The terminal's own process is the application.
    EXPECT_EQ(URLSenderResolver::facts(930, processes, applications).app,
              (App{.bundleID = "org.gnome.Terminal", .name = "Terminal", .handlesWeb = false}));
}

TEST_F(SenderChain, ABrowserOutsideAnyScopeIsNamedByItsDesktopEntry) {
    add(200, 940, "xdg-open", "/usr/bin/dash", terminalScope);
    add(100, 200, "lumivale-open", "/usr/bin/lumivale-app", terminalScope);
    EXPECT_EQ(sender(), (URLCommandSender{.pid = 940, .bundleID = "chromium", .name = "Chromium", .handlesWeb = true}));
    EXPECT_TRUE(asks());
}

// Shells that run a command line or a script are launchers, wherever they stand in the chain; the
// program that started the chain is judged. A shell that reads what a person types is a sender.
TEST_F(SenderChain, TheProgramThatStartedTheChainIsJudged) {
    const std::vector<std::string> dashC{"sh", "-c", "xdg-open \"$0\"; exit $?", "lumivale://on"};
    const std::vector<std::string> xdgOpen{"/bin/sh", "/usr/bin/xdg-open", "lumivale://on"};
    const auto ownScope = "app.slice/app-gnome-org.lumivale.Lumivale-5.scope";
    const auto codeScope = "app.slice/app-gnome-code-960.scope";
    applications.entries["code"] = {.name = "Visual Editor", .handlesWeb = false};
    applications.entries["firefox_firefox"] = {.name = "Firefox (snap)", .handlesWeb = true};
    const auto snapScope = "app.slice/snap.firefox.firefox-2e4d1f1c-9a3b-4c1d-8e5f-0123456789ab.scope";
    struct Case {
        const char* what;
        std::vector<Process> chain; // from the forwarder's parent up, ending below a process of the session
        std::optional<pid_t> sender;
        bool asks;
    };
    const std::vector<Case> cases{
        {"a browser runs the open tool through sh -c",
         {{200, 201, "xdg-open", "/usr/bin/dash", terminalScope, xdgOpen},
          {201, 940, "sh", "/usr/bin/dash", terminalScope, dashC}},
         940,
         true},
        {"the open tool (a shell script) runs a shell",
         {{200, 201, "sh", "/usr/bin/dash", terminalScope, dashC},
          {201, 940, "xdg-open", "/usr/bin/dash", terminalScope, xdgOpen}},
         940,
         true},
        {"a shell the open tool runs, then one the browser runs",
         {{200, 201, "sh", "/usr/bin/dash", firefoxScope, dashC},
          {201, 202, "xdg-open", "/usr/bin/dash", firefoxScope, xdgOpen},
          {202, 920, "sh", "/usr/bin/dash", firefoxScope, dashC}},
         920,
         true},
        {"the user's script in a terminal",
         {{200, 201, "xdg-open", "/usr/bin/dash", terminalScope, xdgOpen},
          {201, 931, "keep-awake.sh", "/usr/bin/bash", terminalScope, {"/bin/bash", "./keep-awake.sh"}}},
         931,
         false},
        {"bash -lc in a terminal",
         {{200, 201, "xdg-open", "/usr/bin/dash", terminalScope, xdgOpen},
          {201, 931, "bash", "/usr/bin/bash", terminalScope, {"bash", "-lc", "xdg-open lumivale://on"}}},
         931,
         false},
        {"a login shell",
         {{200, 201, "xdg-open", "/usr/bin/dash", terminalScope, xdgOpen},
          {201, 931, "zsh", "/usr/bin/zsh", terminalScope, {"-zsh"}}},
         201,
         false},
        {"a shell with an init file",
         {{200, 201, "xdg-open", "/usr/bin/dash", terminalScope, xdgOpen},
          {201, 931, "bash", "/usr/bin/bash", terminalScope, {"/bin/bash", "--init-file", "/opt/x/integration.sh"}}},
         201,
         false},
        {"an editor's scope runs sh -c",
         {{200, 201, "xdg-open", "/usr/bin/dash", codeScope, xdgOpen},
          {201, 960, "sh", "/usr/bin/dash", codeScope, dashC},
          {960, 910, "code", "/usr/share/code/code", codeScope}},
         960,
         true},
        {"a service runs sh -c (nobody to judge)",
         {{200, 201, "xdg-open", "/usr/bin/dash", "app.slice/cron.service", xdgOpen},
          {201, 900, "sh", "/usr/bin/dash", "app.slice/cron.service", dashC}},
         std::nullopt,
         true},
        {"a sandboxed application through flatpak-spawn --host",
         {{200, 201, "xdg-open", "/usr/bin/dash", "app.slice/flatpak-session-helper.service", xdgOpen},
          {201, 900, "flatpak-session", "/usr/libexec/flatpak-session-helper",
           "app.slice/flatpak-session-helper.service"}},
         std::nullopt,
         true},
        {"a shell in a scope named like this application",
         {{200, 920, "sh", "/usr/bin/dash", ownScope, dashC}},
         920,
         true},
        {"this application itself in its scope",
         {{200, 910, "lumivale-app", "/usr/bin/lumivale-app", ownScope, {"/usr/bin/lumivale-app"}}},
         200,
         false},
        {"a browser's wrapper script does not exec: its program runs below it in the scope",
         {{200, 201, "xdg-open", "/usr/bin/dash", firefoxScope, xdgOpen},
          {201, 202, "firefox-bin", "/opt/firefox/firefox-bin", firefoxScope, {"/opt/firefox/firefox-bin"}},
          {202, 910, "firefox", "/usr/bin/dash", firefoxScope, {"/bin/sh", "/usr/bin/firefox"}}},
         202,
         true},
        {"a snap browser",
         {{200, 201, "xdg-open", "/usr/bin/dash", snapScope, xdgOpen},
          {201, 910, "firefox", "/snap/firefox/4173/usr/lib/firefox/firefox", snapScope}},
         201,
         true},
    };
    for (const auto& c : cases) {
        processes.processes.clear();
        SetUp();
        for (const auto& process : c.chain) add(process);
        add(100, c.chain.front().pid, "lumivale-open", "/usr/bin/lumivale-app", c.chain.front().group);
        EXPECT_EQ(locate().pid, c.sender) << c.what;
        EXPECT_EQ(asks(), c.asks) << c.what;
    }
}

TEST_F(SenderChain, AScopeNamedLikeThisApplicationHoldsItOnlyWhenItRunsItsExecutable) {
    add(200, 910, "python3", "/usr/bin/python3", "app.slice/app-gnome-org.lumivale.Lumivale-5.scope");
    EXPECT_EQ(URLSenderResolver::facts(200, processes, applications, own).app, std::nullopt);
    processes.processes[200].executablePath = own.executablePath;
    EXPECT_EQ(URLSenderResolver::facts(200, processes, applications, own).app,
              (App{.bundleID = "org.lumivale.Lumivale", .name = std::nullopt, .handlesWeb = false}));
}

TEST_F(SenderChain, ACutChainIsUnidentified) {
    // The open tool exited and the forwarder was adopted by the user's service manager or PID 1.
    for (const pid_t adopter : {900, 1}) {
        add(100, adopter, "lumivale-open", "/usr/bin/lumivale-app", "app.slice/app-gnome-firefox\\x2desr-920.scope");
        EXPECT_EQ(locate(), URLSenderResolver::Located{});
        EXPECT_TRUE(asks());
    }
    // Launched by the desktop portal on behalf of a sandboxed application: the portal's parent
    // is the service manager.
    add(300, 900, "xdg-desktop-por", "/usr/libexec/xdg-desktop-portal", "session.slice/xdg-desktop-portal.service");
    add(100, 300, "lumivale-open", "/usr/bin/lumivale-app", "app.slice/x.scope");
    EXPECT_EQ(locate(), URLSenderResolver::Located{});
    EXPECT_TRUE(asks());
}

TEST_F(SenderChain, ExitedOrUnreadableSendersAsk) {
    add(100, 950, "lumivale-open", "/usr/bin/lumivale-app", "app.slice/x.scope");
    add(950, 910, "sh", "/usr/bin/dash", "app.slice/x.scope", Liveness::zombie);
    EXPECT_EQ(sender(), (URLCommandSender{.pid = 950, .name = "sh", .exited = true}));
    EXPECT_TRUE(asks());
    EXPECT_FALSE(URLCommandPolicy::needsConfirmation(LumivaleCommand::off(), sender(), std::nullopt));

    processes.processes.erase(950); // the parent's entry is gone
    EXPECT_EQ(locate(), URLSenderResolver::Located{});
    processes.processes[100].parent = std::nullopt; // the forwarder's own state cannot be read
    EXPECT_EQ(locate(), URLSenderResolver::Located{});
    EXPECT_TRUE(asks());
}

TEST_F(SenderChain, AChainThatLoopsEnds) {
    add(100, 200, "lumivale-open", "/usr/bin/lumivale-app", "app.slice/x.scope");
    add(200, 201, "xdg-open", "/usr/bin/dash", "app.slice/x.scope");
    add(201, 200, "gio", "/usr/bin/gio", "app.slice/x.scope");
    EXPECT_EQ(locate(), URLSenderResolver::Located{});
}

} // namespace
} // namespace lumivale
