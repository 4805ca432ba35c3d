#include "LumivaleApp/URLIntake/ForwardedAncestry.h"
#include "LumivaleApp/URLIntake/URLCommandIntake.h"
#include "LumivaleApp/URLIntake/URLConfirmationDialog.h"
#include "LumivaleApp/URLIntake/XDGDesktopApplications.h"
#include "LumivaleController/L10n/L10n.h"
#include "Platform/ProcessInspection/FakeProcessInspector.h"
#include "Support/TemporaryFolder.h"

#include <QPushButton>

#include <gtest/gtest.h>

#include <fstream>

namespace lumivale::app {
namespace {

using process::FakeProcessInspector;
using process::Liveness;

void write(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

std::string entry(const std::string& name, const std::string& exec, const std::string& extra = "") {
    return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec + "\n" + extra;
}

class XDGDesktopApplicationsTest : public ::testing::Test {
protected:
    XDGDesktopApplicationsTest() {
        write(bin / "browser", "#!/bin/sh\n");
        write(bin / "editor", "#!/bin/sh\n");
    }
    XDGDesktopApplications applications() const {
        return XDGDesktopApplications({.dataDirs = {home / "data", system / "data"},
                                       .configDirs = {home / "config"},
                                       .currentDesktops = {"gnome"},
                                       .searchPath = {bin}});
    }

    testing::TemporaryFolder folder;
    std::filesystem::path home = folder / "home";
    std::filesystem::path system = folder / "system";
    std::filesystem::path bin = folder / "bin";
};

TEST_F(XDGDesktopApplicationsTest, ReadsTheFirstEntryOfAnIDAndItsWebSchemes) {
    write(system / "data/applications/org.example.Browser.desktop",
          entry("System Browser", "browser %u", "MimeType=text/html;x-scheme-handler/https;\n"));
    write(system / "data/applications/org.example.Editor.desktop",
          entry("Editor", "editor %F", "MimeType=text/plain;\n"));
    write(home / "data/applications/org.example.Editor.desktop", entry("My Editor", "editor"));
    write(home / "data/applications/org.example.Gone.desktop", entry("Gone", "editor", "Hidden=true\n"));
    write(system / "data/applications/org.example.Gone.desktop", entry("Gone", "editor"));
    const auto apps = applications();
    EXPECT_EQ(apps.entry("org.example.Browser"), (DesktopApplications::Entry{"System Browser", true}));
    EXPECT_EQ(apps.entry("org.example.Editor"), (DesktopApplications::Entry{"My Editor", false}));
    EXPECT_FALSE(apps.entry("org.example.Gone")); // hidden in the user's folder: deleted
    for (const auto* id : {"org.example.Missing", "", "..", "../data/applications/org.example.Editor"})
        EXPECT_FALSE(apps.entry(id)) << id;
}

TEST_F(XDGDesktopApplicationsTest, MimeappsListsAddAndRemoveWebHandlersInOrderOfPrecedence) {
    write(system / "data/applications/a.desktop", entry("A", "editor", "MimeType=x-scheme-handler/http;\n"));
    write(system / "data/applications/b.desktop", entry("B", "editor"));
    write(system / "data/applications/c.desktop", entry("C", "editor"));
    // The desktop's own list comes before the plain one; a removal in a file outweighs its addition.
    write(home / "config/gnome-mimeapps.list", "[Removed Associations]\nx-scheme-handler/http=a.desktop;\n");
    write(home / "config/mimeapps.list",
          "[Added Associations]\nx-scheme-handler/http=a.desktop;\nx-scheme-handler/https=b.desktop;c.desktop\n"
          "[Removed Associations]\nx-scheme-handler/https=c.desktop;\n");
    const auto apps = applications();
    EXPECT_FALSE(apps.entry("a")->handlesWeb);
    EXPECT_TRUE(apps.entry("b")->handlesWeb);
    EXPECT_FALSE(apps.entry("c")->handlesWeb);
}

TEST_F(XDGDesktopApplicationsTest, KnowsWebBrowsersByTheProgramTheirEntryRuns) {
    write(home / "data/applications/browser.desktop",
          entry("Browser", "\"" + (bin / "browser").string() + "\" --new-window %u",
                "MimeType=x-scheme-handler/https;\n"));
    write(home / "data/applications/editor.desktop", entry("Editor", "editor %u"));
    write(system / "data/applications/viaPath.desktop",
          entry("Via path", "editor", "MimeType=x-scheme-handler/http;\n"));
    // A later folder's entry of an ID the user's folder already has does not count.
    write(system / "data/applications/editor.desktop", entry("Editor", "editor", "MimeType=x-scheme-handler/http;\n"));
    write(home / "data/applications/broken.desktop",
          entry("Broken", "\"unclosed", "MimeType=x-scheme-handler/http;\n"));
    auto apps = applications();
    EXPECT_TRUE(apps.isWebBrowserExecutable((bin / "browser").string()));
    EXPECT_TRUE(apps.isWebBrowserExecutable((bin / "editor").string())); // through viaPath's PATH lookup
    std::filesystem::remove(system / "data/applications/viaPath.desktop");
    EXPECT_FALSE(apps.isWebBrowserExecutable((bin / "editor").string()));
    EXPECT_FALSE(apps.isWebBrowserExecutable("browser"));
    EXPECT_FALSE(apps.isWebBrowserExecutable((bin / "other").string()));
}

// A forwarder that exited: its launchers are known only from the chain it sent.
TEST(ForwardedAncestry, LocatesTheSenderPastTheLaunchersOfAnExitedForwarder) {
    FakeProcessInspector live;
    live.processes[300] = {.executablePath = "/usr/bin/xdg-open", .name = "xdg-open", .parent = 200};
    live.processes[200] = {.executablePath = "/opt/web/browser", .name = "browser", .parent = 1};
    struct Apps final : DesktopApplications {
        std::optional<Entry> entry(std::string_view) const override { return std::nullopt; }
        bool isWebBrowserExecutable(std::string_view path) const override { return path == "/opt/web/browser"; }
    } apps;
    const ForwardedURL forwarded{"lumivale://on", {300, 200, 1}};
    const ForwardedAncestry ancestry(forwarded, live);
    const auto located = URLSenderResolver::locate(ForwardedAncestry::forwarder, ancestry, apps);
    ASSERT_EQ(located.pid, 200);
    ASSERT_TRUE(located.facts && located.facts->app);
    EXPECT_TRUE(located.facts->app->handlesWeb);

    // A chain cut by an exited launcher (reparented to PID 1), or none at all: unidentified.
    for (const auto& parents : {std::vector<pid_t>{1}, std::vector<pid_t>{}}) {
        const ForwardedURL cut{"lumivale://on", parents};
        EXPECT_FALSE(URLSenderResolver::locate(ForwardedAncestry::forwarder, ForwardedAncestry(cut, live), apps).pid);
    }
}

class URLCommandIntakeTest : public ::testing::Test {
protected:
    URLCommandIntake::Hooks hooks() {
        return {.locate = [this](const ForwardedURL&) { return located; },
                .perform =
                    [this](LumivaleCommand command, std::optional<std::string> startedBy) {
                        performed.push_back({command, startedBy});
                    },
                .ask = [this](const URLCommandIntake::Question& question) { asked.push_back(question); },
                .dismiss =
                    [this] {
                        ++dismissals;
                        if (answerOnDismiss) intake.answer(false);
                    },
                .ownBundleID = "org.lumivale.Lumivale"};
    }
    static URLSenderResolver::Located sender(std::optional<std::string> name, Liveness liveness, bool web) {
        SenderProcessFacts facts{.liveness = liveness, .processName = name};
        if (web) facts.app = SenderProcessFacts::App{.name = name, .handlesWeb = true};
        return {4242, facts};
    }

    URLConfirmationGate gate;
    URLSenderResolver::Located located = sender("bash", Liveness::running, false);
    std::vector<std::pair<LumivaleCommand, std::optional<std::string>>> performed;
    std::vector<URLCommandIntake::Question> asked;
    int dismissals = 0;
    bool answerOnDismiss = true;
    URLCommandIntake intake{gate, hooks(), Logger("test", "commands")};
};

TEST_F(URLCommandIntakeTest, RunsFamiliarSendersAtOnceAndStopsWhoeverSendsThem) {
    intake.receive({"lumivale://on", {}});
    intake.receive({"garbage", {}});
    intake.receive({"lumivale://unknown", {}});
    located = sender("firefox", Liveness::running, true);
    intake.receive({"lumivale://off", {}});
    ASSERT_EQ(performed.size(), 2u);
    EXPECT_EQ(performed[0], std::pair(LumivaleCommand::on(), std::optional<std::string>("bash")));
    EXPECT_EQ(performed[1], std::pair(LumivaleCommand::off(), std::optional<std::string>()));
    EXPECT_TRUE(asked.empty());
}

TEST_F(URLCommandIntakeTest, AsksForWebAndUnknownSendersAndRunsOnlyWhatTheUserAllows) {
    located = sender("firefox", Liveness::running, true);
    intake.receive({"lumivale://timer?minutes=90", {}});
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text,
              L10n::tr("url.confirm.text", "firefox", L10n::tr("url.command.timer", L10n::duration(5400))));
    EXPECT_TRUE(performed.empty());
    intake.answer(true);
    ASSERT_EQ(performed.size(), 1u);
    EXPECT_EQ(performed[0], std::pair(LumivaleCommand::timer(90), std::optional<std::string>("firefox")));

    located = {}; // unidentified
    intake.receive({"lumivale://timer", {}});
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].text, L10n::tr("url.confirm.text.unknown", L10n::tr("url.command.on")));
    intake.answer(false);
    EXPECT_EQ(performed.size(), 1u);
    EXPECT_FALSE(gate.isPending()); // the next question may open
}

TEST_F(URLCommandIntakeTest, WhileAskingDropsFurtherQuestionsAndACommandWithoutOneSupersedesIt) {
    located = sender("firefox", Liveness::running, true);
    intake.receive({"lumivale://on", {}});
    intake.receive({"lumivale://auto", {}}); // would ask too: dropped, the shown one stays
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_TRUE(intake.isAsking());

    intake.receive({"lumivale://off", {}}); // closes the question as denied and runs
    EXPECT_EQ(dismissals, 1);
    ASSERT_EQ(performed.size(), 1u);
    EXPECT_EQ(performed[0].first, LumivaleCommand::off());
    EXPECT_FALSE(gate.isPending());
    intake.answer(true); // a late "allow" of the superseded question runs nothing
    EXPECT_EQ(performed.size(), 1u);
}

TEST_F(URLCommandIntakeTest, ASupersededQuestionThatAnswersLaterStillRunsNothing) {
    answerOnDismiss = false;
    located = sender("firefox", Liveness::running, true);
    intake.receive({"lumivale://on", {}});
    intake.receive({"lumivale://off", {}});
    intake.answer(true);
    ASSERT_EQ(performed.size(), 1u);
    EXPECT_EQ(performed[0].first, LumivaleCommand::off());
    EXPECT_FALSE(gate.isPending());
}

TEST(URLCommandIntake, LabelsTheStarterByNameOrByWhatIsKnown) {
    EXPECT_EQ(URLCommandIntake::startedByLabel(std::nullopt), L10n::tr("url.sender.unknown"));
    EXPECT_EQ(URLCommandIntake::startedByLabel(URLCommandSender{.pid = 5, .name = "zsh"}), "zsh");
    EXPECT_EQ(URLCommandIntake::startedByLabel(URLCommandSender{.pid = 5, .exited = true}),
              L10n::tr("url.sender.script"));
    EXPECT_EQ(URLCommandIntake::startedByLabel(URLCommandSender{.pid = 5}), L10n::tr("url.sender.unknown"));
    EXPECT_EQ(URLCommandIntake::describe(LumivaleCommand::setAuto(false)), L10n::tr("url.command.auto"));
}

TEST(URLConfirmationDialog, OpensApplicationModalWithDenyAsDefaultAndEscape) {
    URLConfirmationDialog dialog;
    std::vector<bool> answers;
    const URLCommandIntake::Question question{"Title", "Text", "Allow", "Deny"};
    dialog.ask(question, [&](bool allowed) { answers.push_back(allowed); });
    QMessageBox* box = dialog.shown();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
    ASSERT_NE(box->defaultButton(), nullptr);
    EXPECT_EQ(box->defaultButton()->text(), "Deny");
    EXPECT_EQ(box->escapeButton(), box->defaultButton());
    box->defaultButton()->click();
    EXPECT_EQ(answers, std::vector<bool>{false});

    dialog.ask(question, [&](bool allowed) { answers.push_back(allowed); });
    for (auto* button : dialog.shown()->buttons())
        if (button->text() == "Allow") button->click();
    dialog.ask(question, [&](bool allowed) { answers.push_back(allowed); });
    dialog.dismiss();
    dialog.dismiss();
    EXPECT_EQ(answers, (std::vector<bool>{false, true, false}));
}

} // namespace
} // namespace lumivale::app
