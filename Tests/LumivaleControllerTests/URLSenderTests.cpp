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
    bool isWebBrowserExecutable(std::string_view path) const override { return browsers.contains(std::string(path)); }

    std::map<std::string, Entry> entries;
    std::set<std::string> browsers;
};

// A desktop session: the user manager (pid 900), the shell of the desktop, a browser started by
// it in its own scope, a terminal with a shell in its own scope, and the forwarder at pid 100.
class SenderChain : public ::testing::Test {
protected:
    static constexpr const char* session = "0::/user.slice/user-1000.slice/user@1000.service/";

    void add(pid_t pid, pid_t parent, std::string name, std::string exe, std::string group,
             Liveness liveness = Liveness::running) {
        processes.processes[pid] = {.executablePath = std::move(exe),
                                    .name = std::move(name),
                                    .liveness = liveness,
                                    .parent = parent,
                                    .controlGroups = std::string(session) + group};
    }

    void SetUp() override {
        add(1, 0, "systemd", "/usr/lib/systemd/systemd", "init.scope");
        add(900, 1, "systemd", "/usr/lib/systemd/systemd", "init.scope");
        add(910, 900, "gnome-shell", "/usr/bin/gnome-shell", "session.slice/org.gnome.Shell@wayland.service");
        add(920, 910, "firefox-esr", "/usr/lib/firefox-esr/firefox-esr",
            "app.slice/app-gnome-firefox\\x2desr-920.scope");
        add(921, 920, "Isolated Web Co", "/usr/lib/firefox-esr/firefox-esr",
            "app.slice/app-gnome-firefox\\x2desr-920.scope");
        add(930, 910, "gnome-terminal-", "/usr/libexec/gnome-terminal-server",
            "app.slice/app-gnome-org.gnome.Terminal-930.scope");
        add(931, 930, "bash", "/usr/bin/bash", "app.slice/app-gnome-org.gnome.Terminal-930.scope");
        applications.entries["firefox-esr"] = {.name = "Firefox ESR", .handlesWeb = true};
        applications.entries["org.gnome.Terminal"] = {.name = "Terminal", .handlesWeb = false};
    }

    URLSenderResolver::Located locate() const { return URLSenderResolver::locate(100, processes, applications); }
    std::optional<URLCommandSender> sender() const {
        const auto located = locate();
        return URLSenderResolver::resolve(located.pid, located.facts);
    }
    bool asks() const {
        return URLCommandPolicy::needsConfirmation(LumivaleCommand::on(), sender(), "org.lumivale.Lumivale");
    }

    process::FakeProcessInspector processes;
    TableApplications applications;
};

TEST_F(SenderChain, ABrowserIsFoundPastTheOpenToolsAndAsked) {
    add(200, 920, "xdg-open", "/usr/bin/dash", "app.slice/app-gnome-firefox\\x2desr-920.scope");
    add(201, 200, "gio", "/usr/bin/gio", "app.slice/app-gnome-firefox\\x2desr-920.scope");
    add(202, 201, "sh", "/usr/bin/dash", "app.slice/app-gnome-firefox\\x2desr-920.scope");
    add(100, 202, "lumivale-open", "/usr/bin/lumivale-app", "app.slice/app-gnome-firefox\\x2desr-920.scope");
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

TEST_F(SenderChain, ABrowserOutsideAnyScopeStillCountsAsOpeningWebLinks) {
    add(940, 931, "chromium", "/usr/lib/chromium/chromium", "app.slice/app-gnome-org.gnome.Terminal-930.scope");
    add(200, 940, "xdg-open", "/usr/bin/dash", "app.slice/app-gnome-org.gnome.Terminal-930.scope");
    add(100, 200, "lumivale-open", "/usr/bin/lumivale-app", "app.slice/app-gnome-org.gnome.Terminal-930.scope");
    applications.browsers.insert("/usr/lib/chromium/chromium");
    EXPECT_EQ(sender(), (URLCommandSender{.pid = 940, .name = "chromium", .handlesWeb = true}));
    EXPECT_TRUE(asks());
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
