#include "LumivaleApp/URLIntake/ForwardedAncestry.h"
#include "LumivaleApp/URLIntake/LauncherScript.h"
#include "LumivaleApp/URLIntake/URLCommandIntake.h"
#include "LumivaleApp/URLIntake/URLConfirmationDialog.h"
#include "LumivaleApp/URLIntake/XDGDesktopApplications.h"
#include "LumivaleController/Testing/EnglishText.h"
#include "Platform/ProcessInspection/FakeProcessInspector.h"
#include "Platform/SystemLog/CapturingLogSink.h"
#include "Support/TemporaryFolder.h"

#include <QPushButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace lumivale::app {
namespace {

using process::FakeProcessInspector;
using process::Liveness;

// The parent folders are created first because an ofstream does not create them. The stream is a
// temporary that closes at the end of its statement, so the whole text is on disk when this
// returns. Writing the same path again replaces the old content.
void write(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

// The extra text lands after the Exec line, still inside the [Desktop Entry] group, so it can add
// keys such as MimeType, Hidden or a localized Name. Its lines need their own line ends.
std::string entry(const std::string& name, const std::string& exec, const std::string& extra = "") {
    return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec + "\n" + extra;
}

// A user folder and a system folder side by side, with the user's first in dataDirs, so tests can
// place the same ID in both and see which one counts. Nothing is read from the machine's own XDG
// folders, because each search list is passed in.
class XDGDesktopApplicationsTest : public ::testing::Test {
protected:
    XDGDesktopApplicationsTest() {
        // The entries name these programs in Exec, and a bare name such as "editor" can only be
        // resolved if the file exists in the one folder of searchPath.
        write(bin / "browser", "#!/bin/sh\n");
        write(bin / "editor", "#!/bin/sh\n");
    }
    // Builds a new object over the same folders at each call; a test writes its files first and
    // then asks for one. Only the locale varies between tests.
    XDGDesktopApplications applications(std::string messagesLocale = "en_US.UTF-8") const {
        return XDGDesktopApplications({.dataDirs = {home / "data", system / "data"},
                                       .configDirs = {home / "config"},
                                       .currentDesktops = {"gnome"},
                                       .searchPath = {bin},
                                       .messagesLocale = std::move(messagesLocale)});
    }

    // Declared first because members are initialized in this order and the three paths below are
    // built from it.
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
    // The user's entry takes the place of the system one as a whole: the name becomes "My Editor".
    // The Hidden entry written next must likewise end the search for its ID, or the system's
    // visible "Gone" would come back.
    write(home / "data/applications/org.example.Editor.desktop", entry("My Editor", "editor"));
    write(home / "data/applications/org.example.Gone.desktop", entry("Gone", "editor", "Hidden=true\n"));
    write(system / "data/applications/org.example.Gone.desktop", entry("Gone", "editor"));
    const auto apps = applications();
    EXPECT_EQ(apps.entry("org.example.Browser"), (DesktopApplications::Entry{"System Browser", true}));
    EXPECT_EQ(apps.entry("org.example.Editor"), (DesktopApplications::Entry{"My Editor", false}));
    EXPECT_FALSE(apps.entry("org.example.Gone")); // hidden in the user's folder: deleted
    // An ID that is empty or shaped like a path must give no entry, just like one that no folder
    // holds.
    for (const auto* id : {"org.example.Missing", "", "..", "../data/applications/org.example.Editor"})
        EXPECT_FALSE(apps.entry(id)) << id;
}

// What the URL question shows of its sender: the entry's name in the language of the question.
TEST_F(XDGDesktopApplicationsTest, NamesApplicationsInTheMessagesLocale) {
    const auto web = "MimeType=x-scheme-handler/https;\nName[cs]=Prohlížeč webu\nName[de]=Webbrowser\n";
    write(home / "data/applications/browser.desktop", entry("Web Browser", (bin / "browser").string() + " %u", web));
    using Browser = DesktopApplications::WebBrowser;
    // The locale is matched by its language when nothing closer exists: "de_AT.UTF-8@euro" has no
    // Name[de_AT], so Name[de] gives "Webbrowser". For "en_US.UTF-8" no localized key fits and the
    // plain Name is used. entry() and webBrowser() have to agree on the result.
    for (const auto& [locale, name] : std::vector<std::pair<std::string, std::string>>{
             {"cs_CZ.UTF-8", "Prohlížeč webu"}, {"de_AT.UTF-8@euro", "Webbrowser"}, {"en_US.UTF-8", "Web Browser"}}) {
        const auto apps = applications(locale);
        EXPECT_EQ(apps.entry("browser"), (DesktopApplications::Entry{name, true})) << locale;
        EXPECT_EQ(apps.webBrowser((bin / "browser").string()), (Browser{"browser", name})) << locale;
    }
}

TEST_F(XDGDesktopApplicationsTest, MimeappsListsAddAndRemoveWebHandlersInOrderOfPrecedence) {
    // Only this entry claims a web scheme by itself; b and c can get one only through the lists
    // below. That separates a removal that beats the entry's own MimeType from an addition that
    // works without one.
    write(system / "data/applications/a.desktop", entry("A", "editor", "MimeType=x-scheme-handler/http;\n"));
    write(system / "data/applications/b.desktop", entry("B", "editor"));
    write(system / "data/applications/c.desktop", entry("C", "editor"));
    // The desktop's own list comes before the plain one; a removal in a file outweighs its addition.
    write(home / "config/gnome-mimeapps.list", "[Removed Associations]\nx-scheme-handler/http=a.desktop;\n");
    // For a, this addition comes too late, since the gnome list before it already removed the http
    // handler. For b, https is added and stays. For c, https is added and removed within this one
    // file, and the removal wins.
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
    // This entry runs the editor but handles no web scheme, so it must not make the editor a
    // browser. It also masks the system entry of the same ID below, which does claim http.
    write(home / "data/applications/editor.desktop", entry("Editor", "editor %u"));
    write(system / "data/applications/viaPath.desktop",
          entry("Via path", "editor", "MimeType=x-scheme-handler/http;\n"));
    // A later folder's entry of an ID the user's folder already has does not count.
    write(system / "data/applications/editor.desktop", entry("Editor", "editor", "MimeType=x-scheme-handler/http;\n"));
    // An Exec line that cannot be split into words must drop only this entry and leave the lookups
    // of the others working.
    write(home / "data/applications/broken.desktop",
          entry("Broken", "\"unclosed", "MimeType=x-scheme-handler/http;\n"));
    auto apps = applications();
    using Browser = DesktopApplications::WebBrowser;
    EXPECT_EQ(apps.webBrowser((bin / "browser").string()), (Browser{"browser", "Browser"}));
    // The caller passes the full path of the running executable while the entry says just
    // "editor"; the two meet once the bare name is looked up in searchPath.
    EXPECT_EQ(apps.webBrowser((bin / "editor").string()), (Browser{"viaPath", "Via path"})); // a PATH lookup
    // The same object is asked again after the file is gone, so an earlier answer must not outlive
    // the entry it came from. With viaPath removed, no entry that counts both runs the editor and
    // handles the web.
    std::filesystem::remove(system / "data/applications/viaPath.desktop");
    EXPECT_FALSE(apps.webBrowser((bin / "editor").string()));
    // The argument has to be the path of an executable. A bare name does not match, although an
    // entry for that very program exists.
    EXPECT_FALSE(apps.webBrowser("browser"));
    EXPECT_FALSE(apps.webBrowser((bin / "other").string()));
}

// Browsers whose entry starts them through `env`, a launcher script or a snap: the process runs
// another executable than the entry names.
TEST_F(XDGDesktopApplicationsTest, KnowsBrowsersStartedThroughEnvLauncherScriptsAndSnaps) {
    const auto web = "MimeType=x-scheme-handler/http;x-scheme-handler/https;\n";
    const auto opt = folder / "opt";
    // The literal is split because a hex escape takes in as many hex digits as follow, and the E
    // of ELF is one: "\x7fELF" would be read as the escape \x7fE. The ELF mark at the start sets
    // these files apart from the scripts, which begin with "#!".
    write(opt / "webbrowser/webbrowser-bin", "\x7f"
                                             "ELF");
    write(opt / "chromium/chromium", "\x7f"
                                     "ELF");
    write(opt / "chrome/chrome", "\x7f"
                                 "ELF");
    write(opt / "plain/plain-bin", "\x7f"
                                   "ELF");
    // To reach the program, the lookup has to step over the assignment and over -u together with
    // its argument DISPLAY. Taking DISPLAY for the program would miss the browser.
    write(
        home / "data/applications/env.desktop",
        entry("Env Browser", "env MOZ_ENABLE_WAYLAND=1 -u DISPLAY " + (opt / "plain/plain-bin").string() + " %u", web));
    // A script that execs its binary, one that builds its path from variables, and one (reached
    // through a link) that finds its folder from $0.
    write(bin / "webbrowser",
          "#!/bin/sh\nexport WEBBROWSER_WRAPPED=1\nexec " + (opt / "webbrowser").string() + "/webbrowser-bin \"$@\"\n");
    write(home / "data/applications/wrapped.desktop", entry("Web Browser", "webbrowser %u", web));
    // Two execs stand in this script, and the first runs gdb inside a condition. The one that
    // matters joins two variables: LIBDIR is the chromium folder and APPNAME is "chromium", which
    // gives opt/chromium/chromium.
    write(bin / "chromium",
          "#!/bin/sh\n# launcher\nLIBDIR=" + (opt / "chromium").string() +
              "\nAPPNAME=chromium\nif [ -n \"$DEBUG\" ]; then exec gdb --args \"$LIBDIR/$APPNAME\" \"$@\"; fi\n"
              "exec $LIBDIR/$APPNAME $CHROMIUM_FLAGS \"$@\"\n");
    write(home / "data/applications/chromium.desktop", entry("Chromium", "chromium %U", web));
    // The script resolves $0 before it takes the folder. Started through the link in bin, $0 lies
    // in bin, readlink -f gives opt/chrome/google-chrome, dirname gives opt/chrome, and the exec
    // target becomes opt/chrome/chrome. The word after -a is only the name the process is given,
    // not the program.
    write(opt / "chrome/google-chrome",
          "#!/bin/bash\nexport CHROME_WRAPPER=\"`readlink -f \"$0\"`\"\n"
          "HERE=\"`dirname \"$CHROME_WRAPPER\"`\"\nexec -a \"$0\" \"$HERE/chrome\" \"$@\"\n");
    std::filesystem::create_symlink(opt / "chrome/google-chrome", bin / "google-chrome-stable");
    write(home / "data/applications/chrome.desktop", entry("Chrome", "/usr/bin/env google-chrome-stable %U", web));
    // A snap's entry runs the snap launcher; the browser runs the snap's own files.
    write(home / "data/applications/firefox_firefox.desktop",
          entry("Firefox",
                "env BAMF_DESKTOP_FILE_HINT=/var/lib/snapd/desktop/applications/firefox_firefox.desktop "
                "/snap/bin/firefox %u",
                web));
    // Shells, env and open tools run anything: they are no browser's program.
    write(home / "data/applications/shell.desktop", entry("Shell", "/bin/sh -c \"exec firefox %u\"", web));
    // An env with no program after it leads nowhere, and env itself must not be taken for the
    // browser, or whatever is started through env would count as one.
    write(home / "data/applications/opener.desktop", entry("Opener", "/usr/bin/env", web));

    const auto apps = applications();
    // Gives the ID of the entry found, or "-" for no browser, so that a failed check prints
    // something readable.
    const auto found = [&](const std::filesystem::path& executable) {
        const auto browser = apps.webBrowser(executable.string());
        return browser ? browser->id : "-";
    };
    EXPECT_EQ(found(opt / "plain/plain-bin"), "env");
    EXPECT_EQ(found(opt / "webbrowser/webbrowser-bin"), "wrapped");
    EXPECT_EQ(apps.webBrowser((opt / "webbrowser/webbrowser-bin").string())->name, "Web Browser");
    EXPECT_EQ(found(opt / "chromium/chromium"), "chromium");
    EXPECT_EQ(found(opt / "chrome/chrome"), "chrome");
    // The snap files do not exist in this setup; the match rests on the path, where
    // /snap/bin/firefox stands for what lies under /snap/firefox/. The next check shows that the
    // folder name must match whole: "firefoxy" only begins like it.
    EXPECT_EQ(found("/snap/firefox/4173/usr/lib/firefox/firefox"), "firefox_firefox");
    EXPECT_EQ(found("/snap/firefoxy/1/firefox"), "-");
    // The shell is asked for by its resolved path, because /bin/sh is often a link and a process
    // reports the file that really runs.
    EXPECT_EQ(found(std::filesystem::canonical("/bin/sh")), "-");
    EXPECT_EQ(found(std::filesystem::canonical("/usr/bin/env")), "-");
    EXPECT_EQ(found(bin / "webbrowser"), "wrapped"); // the script itself still counts
}

TEST(LauncherScript, FindsTheProgramsAScriptExecs) {
    testing::TemporaryFolder folder;
    write(folder / "real/browser-bin", "");
    std::filesystem::create_symlink(folder / "real/launch", folder / "link");
    write(folder / "real/launch", "");
    // Resolved in full, because readlink -f in a script also resolves links in the path of the
    // temporary folder itself. The cases with a plain $0 expect the unresolved folder instead.
    const auto real = std::filesystem::canonical(folder / "real").string();
    // Scripts are read as if started through this link, so "$0's folder" and "the folder of the
    // resolved script" give two different folders.
    const auto startedAs = (folder / "link").string();
    // Each row is a script text with the programs its execs name. In the row with variables and
    // quotes, A is "/opt" and B is "b b", so C is "/opt/b b", and the quoted exec stays one word
    // in spite of the space: "/opt/b b/browser".
    const struct {
        const char* what;
        std::string script;
        // In the order of the execs in the script. An exec whose program depends on something
        // unknown, such as "$@", an unset variable or the output of another command, adds nothing
        // rather than a partial path like "/b".
        std::vector<std::string> targets;
    } cases[] = {
        {"a plain exec", "#!/bin/sh\nexec /opt/b/browser \"$@\"\n", {"/opt/b/browser"}},
        {"exec options and an env", "exec -a browser -c env -u X Y=1 -- /opt/b/browser %u", {"/opt/b/browser"}},
        {"variables and quotes", "A=/opt\nB='b b'\nexport C=\"$A/$B\"\nexec \"${C}/browser\"", {"/opt/b b/browser"}},
        {"$0's folder",
         "exec \"${0%/*}/browser-bin\"\nexec \"$(dirname \"$0\")/x\"",
         {folder.path().string() + "/browser-bin", folder.path().string() + "/x"}},
        {"the folder of the resolved script",
         "HERE=$(dirname \"$(readlink -f \"$0\")\")\nexec \"$HERE/browser-bin\"",
         {real + "/browser-bin"}},
        {"a bare name, a conditional, a continued line",
         "if true; then exec browser; fi\nexec \\\n  /opt/next",
         {"browser", "/opt/next"}},
        {"comments and prefix assignments", "# exec /opt/not\nFOO=1 exec /opt/yes # exec /opt/no", {"/opt/yes"}},
        {"what cannot be known", "exec \"$@\"\nexec $UNSET/b\nexec $(which browser)\nX=`cat f`\nexec $X/b", {}},
        {"an unset variable", "A=/opt\nunset A\nexec $A/b", {}},
        {"a variable that only prefixed a command", "A=/opt true\nexec $A/b", {}},
        {"unclosed quotes", "exec \"/opt/b", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(LauncherScript::execTargets(c.script, startedAs), c.targets) << c.what;

    // A hostile script: nesting without end, and more execs than a launcher has.
    EXPECT_TRUE(LauncherScript::execTargets("exec \"$(" + std::string(60000, '(') + "\"", startedAs).empty());
    // With the outer two there are 60002 quotes, an even number, so they pair off into empty
    // strings. X is then empty and the exec names no program.
    EXPECT_TRUE(LauncherScript::execTargets("X=\"" + std::string(60000, '"') + "\"\nexec $X", startedAs).empty());
    std::string many;
    // A hundred different targets, so that the limit and not the removal of duplicates decides the
    // size of the result.
    for (int i = 0; i < 100; ++i) many += "exec /opt/" + std::to_string(i) + "\n";
    EXPECT_EQ(LauncherScript::execTargets(many, startedAs).size(), LauncherScript::maximumTargets);
}

// A process tree where the user's terminal shell (931) ran xdg-open (200, exited), which ran the
// forwarder (100, exited). What the forwarder recorded is checked against what still runs.
class ForwardedAncestryTest : public ::testing::Test {
protected:
    ForwardedAncestryTest() {
        // Each parent here starts before its child: 300, 400, 500, then 600 for the browser.
        // Recorded start times are compared with these to tell whether a process ID still means
        // the same process.
        live.processes[910] = {
            .executablePath = "/usr/bin/gnome-shell", .name = "gnome-shell", .parent = 900, .startTime = 300};
        live.processes[930] = {.executablePath = "/usr/libexec/gnome-terminal-server",
                               .name = "gnome-terminal-",
                               .parent = 910,
                               .startTime = 400};
        live.processes[931] = {
            .executablePath = "/usr/bin/bash", .name = "bash", .arguments = {"bash"}, .parent = 930, .startTime = 500};
        // The browser is a child of the terminal shell, so a chain can lead to either of them, and
        // tests can tell a browser sender from a plain shell by its ID.
        live.processes[940] = {
            .executablePath = "/opt/web/browser", .name = "browser", .parent = 931, .startTime = 600};
    }

    // Takes the same steps for each chain: accept the record for the process that sent it, walk up
    // from the forwarder past launchers, then name what was found. A record that is refused has no
    // forwarder, and the walk is never started.
    std::optional<URLCommandSender> sender(const ForwardedURL& forwarded) const {
        const ForwardedAncestry ancestry(forwarded, forwarded.senderPID, live);
        if (!ancestry.forwarder()) return std::nullopt;
        const auto located = URLSenderResolver::locate(*ancestry.forwarder(), ancestry, apps);
        return URLSenderResolver::resolve(located.pid, located.facts);
    }

    struct Apps final : DesktopApplications {
        std::optional<Entry> entry(std::string_view) const override { return std::nullopt; }
        // Only one path is a browser, and entry() knows none, so an ID, a name and handlesWeb in a
        // result can come only from the executable path of the process.
        std::optional<WebBrowser> webBrowser(std::string_view path) const override {
            if (path != "/opt/web/browser") return std::nullopt;
            return WebBrowser{"web", "Web"};
        }
    } apps;
    FakeProcessInspector live;
    // The fields are the process ID, the start time, the name and the executable. None of these
    // three is in the live table at first, which makes them exited processes, and their start
    // times fall from child to parent: 800, 700, 650.
    RecordedProcess forwarder{100, 800, "lumivale-app", "/usr/bin/lumivale-app"};
    RecordedProcess xdgOpen{200, 700, "xdg-open", "/usr/bin/dash"};
    RecordedProcess shell{201, 650, "sh", "/usr/bin/dash"};
};

TEST_F(ForwardedAncestryTest, LaunchersThatExitedAreLookedPastByWhatTheForwarderRecorded) {
    const RecordedProcess bash{931, 500, "bash", "/usr/bin/bash"};
    const RecordedProcess terminal{930, 400, "gnome-terminal-", "/usr/libexec/gnome-terminal-server"};
    EXPECT_EQ(sender({"lumivale://on", {forwarder, xdgOpen, bash, terminal}, 100}),
              (URLCommandSender{.pid = 931, .name = "bash"}));
    // Three exited processes in a row are passed over here, the sh between xdg-open and the
    // browser among them. The browser still runs with its recorded start time of 600, so its path
    // is looked up and gives the entry "web".
    EXPECT_EQ(sender({"lumivale://on", {forwarder, xdgOpen, shell, {940, 600, "browser", "/opt/web/browser"}}, 100}),
              (URLCommandSender{.pid = 940, .bundleID = "web", .name = "Web", .handlesWeb = true}));
    // A forwarder that still runs is read live, like everything else that does.
    live.processes[100] = {.name = "lumivale-app", .parent = 931, .startTime = 800};
    EXPECT_EQ(sender({"lumivale://on", {forwarder, bash}, 100}), (URLCommandSender{.pid = 931, .name = "bash"}));

    // The open tool exits while the chain is read: what it no longer shows is what was recorded.
    live.processes.erase(100);
    // The open tool is alive when the ancestry is built and gone when locate() walks it. The walk
    // must still get past it to 931.
    live.processes[200] = {.executablePath = "/usr/bin/dash", .name = "xdg-open", .parent = 931, .startTime = 700};
    const ForwardedAncestry ancestry({"lumivale://on", {forwarder, xdgOpen, bash}, 100}, 100, live);
    live.processes.erase(200);
    const auto located = URLSenderResolver::locate(*ancestry.forwarder(), ancestry, apps);
    EXPECT_EQ(located.pid, 931);
}

TEST_F(ForwardedAncestryTest, ARecordThatDoesNotHoldLeavesTheSenderUnidentifiedOrExited) {
    const RecordedProcess bash{931, 500, "bash", "/usr/bin/bash"};
    // Each row breaks one thing in a chain that would otherwise hold. The late parent claims start
    // 900 above a child of 800; the wrong parent puts 910 above bash, whose live parent is 930;
    // the reused ID says 931 started at 450 while the live one started at 500.
    const struct {
        const char* what;
        ForwardedURL forwarded;
        // In the last row the executable is the known browser's, yet neither its ID nor handlesWeb
        // is expected: an exited process is reported with its recorded name and marked as exited.
        std::optional<URLCommandSender> sender;
    } cases[] = {
        {"no record (an older forwarder)", {"lumivale://on", {}, 100}, std::nullopt},
        {"no kernel-named sender", {"lumivale://on", {forwarder, xdgOpen, bash}, std::nullopt}, std::nullopt},
        {"a record of another process than the sender",
         {"lumivale://on", {forwarder, xdgOpen, bash}, 101},
         std::nullopt},
        {"a parent that started after its child",
         {"lumivale://on", {forwarder, {200, 900, "xdg-open", {}}, bash}, 100},
         std::nullopt},
        // Both still run, and the terminal shell's parent is the terminal, not the desktop shell.
        {"a running process under another running parent",
         {"lumivale://on", {forwarder, xdgOpen, bash, {910, 300, "gnome-shell", "/usr/bin/gnome-shell"}}, 100},
         std::nullopt},
        // The ID 931 now names a process that started later: the recorded one is gone.
        {"an ID that names another process now",
         {"lumivale://on", {forwarder, xdgOpen, {931, 450, "bash", "/usr/bin/bash"}}, 100},
         std::nullopt},
        {"an exited process is never a running sender",
         {"lumivale://on", {forwarder, {200, 700, "firefox", "/opt/web/browser"}}, 100},
         URLCommandSender{.pid = 200, .name = "firefox", .exited = true}},
    };
    for (const auto& c : cases) EXPECT_EQ(sender(c.forwarded), c.sender) << c.what;
}

// The kernel knows the live parent of every recorded process that still runs: a record that names
// an exited launcher in its place may stand only when the live parent is what adopts orphans.
TEST_F(ForwardedAncestryTest, ARunningProcessesLiveParentIsCheckedEvenWhenItsRecordedParentExited) {
    const RecordedProcess bash{931, 500, "bash", "/usr/bin/bash"};
    const RecordedProcess terminal{930, 400, "gnome-terminal-", "/usr/libexec/gnome-terminal-server"};
    const RecordedProcess editor{950, 650, "editor", "/usr/bin/editor"};
    // A running program that has nothing to do with the link. Its parent and start time match the
    // live table, so a chain that names it cannot be refused for the editor's own data, only for
    // the step that leads to it.
    live.processes[950] = {.executablePath = "/usr/bin/editor", .name = "editor", .parent = 931, .startTime = 650};
    const struct {
        const char* what;
        pid_t senderParent; // the forwarder runs; its parent as the kernel has it
        std::vector<RecordedProcess> chain;
        std::optional<URLCommandSender> sender;
    } cases[] = {
        {"a running browser hidden behind an exited launcher and an unrelated program",
         940,
         {forwarder, xdgOpen, editor},
         std::nullopt},
        {"a running browser hidden behind an exited launcher", 940, {forwarder, xdgOpen, bash}, std::nullopt},
        {"adopted by init after the launcher exited",
         1,
         {forwarder, xdgOpen, bash},
         URLCommandSender{.pid = 931, .name = "bash"}},
        {"adopted by an ancestor the record holds",
         930,
         {forwarder, xdgOpen, bash, terminal},
         URLCommandSender{.pid = 931, .name = "bash"}},
        {"a running parent other than the recorded running one", 940, {forwarder, bash}, std::nullopt},
    };
    // The forwarder is alive in these rows, under the parent each row gives. Parent 940 is in none
    // of the chains and is not init, so those rows are refused. Parent 1 is init, and 930 stands
    // further up the recorded chain, so both can have adopted the forwarder and bash remains the
    // sender.
    for (const auto& c : cases) {
        live.processes[100] = {.name = "lumivale-app", .parent = c.senderParent, .startTime = 800};
        EXPECT_EQ(sender({"lumivale://on", c.chain, 100}), c.sender) << c.what;
    }

    // Further up the record, too: a launcher that still runs under the browser, recorded as the
    // child of a shell that exited.
    live.processes.erase(100);
    // Now the forwarder has exited and the mismatch sits one step higher: xdg-open runs under 940,
    // while the record puts the exited sh above it. Checking only the first link of the chain
    // would name the editor as the sender.
    live.processes[200] = {.executablePath = "/usr/bin/dash", .name = "xdg-open", .parent = 940, .startTime = 700};
    EXPECT_EQ(sender({"lumivale://on", {forwarder, xdgOpen, shell, editor}, 100}), std::nullopt);
}

class URLCommandIntakeTest : public ::testing::Test {
protected:
    // The lambdas hold the fixture and read its members at the time of the call, so a test can
    // change the sender, the clock or the reaction to a dismissal between two links.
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
                        // Answers from inside the dismissal, as the real dialog does when it is
                        // closed, so the intake has to cope with an answer that arrives while it
                        // is still handling the next link.
                        if (answerOnDismiss) intake.answer(false);
                    },
                .ownBundleID = "org.lumivale.Lumivale",
                .clock = [this] { return clock; }};
    }
    // With web set, the facts also carry an app that handles web links, and that is what makes the
    // intake ask. The app gets no bundle ID, which the log test relies on.
    static URLSenderResolver::Located senderOf(std::optional<std::string> name, Liveness liveness, bool web) {
        SenderProcessFacts facts{.liveness = liveness, .processName = name};
        if (web) facts.app = SenderProcessFacts::App{.name = name, .handlesWeb = true};
        return {4242, facts};
    }

    URLConfirmationGate gate;
    URLSenderResolver::Located located = senderOf("bash", Liveness::running, false);
    std::vector<std::pair<LumivaleCommand, std::optional<std::string>>> performed;
    std::vector<URLCommandIntake::Question> asked;
    int dismissals = 0;
    bool answerOnDismiss = true;
    double clock = 100;
    std::shared_ptr<CapturingLogSink> logSink = std::make_shared<CapturingLogSink>();
    // Last, because its initializer uses the gate and the log sink, and members are initialized in
    // the order they are declared.
    URLCommandIntake intake{gate, hooks(), doubles::englishText(), Logger("test", "commands", logSink)};
};

TEST_F(URLCommandIntakeTest, RunsFamiliarSendersAtOnceAndStopsWhoeverSendsThem) {
    intake.receive({"lumivale://on", {}});
    intake.receive({"garbage", {}});
    intake.receive({"lumivale://unknown", {}});
    // Even a browser may switch off without a question. The command is then performed without a
    // starter, unlike the "on" from bash, which carries the name.
    located = senderOf("firefox", Liveness::running, true);
    intake.receive({"lumivale://off", {}});
    ASSERT_EQ(performed.size(), 2u);
    EXPECT_EQ(performed[0], std::pair(LumivaleCommand::on(), std::optional<std::string>("bash")));
    EXPECT_EQ(performed[1], std::pair(LumivaleCommand::off(), std::optional<std::string>()));
    EXPECT_TRUE(asked.empty());
}

TEST_F(URLCommandIntakeTest, AsksForWebAndUnknownSendersAndRunsOnlyWhatTheUserAllows) {
    located = senderOf("firefox", Liveness::running, true);
    intake.receive({"lumivale://timer?minutes=90", {}});
    ASSERT_EQ(asked.size(), 1u);
    // The question names the sender and the command with its duration: 90 minutes are 90 * 60 =
    // 5400 seconds.
    EXPECT_EQ(asked[0].text,
              doubles::englishText().format(
                  "url.confirm.text", "firefox",
                  doubles::englishText().format("url.command.timer", doubles::englishText().duration(5400))));
    EXPECT_TRUE(performed.empty());
    intake.answer(true);
    ASSERT_EQ(performed.size(), 1u);
    EXPECT_EQ(performed[0], std::pair(LumivaleCommand::timer(90), std::optional<std::string>("firefox")));

    located = {}; // unidentified
    // Without minutes the link is put to the user as a plain "on", and with no sender known the
    // text is the one that names nobody.
    intake.receive({"lumivale://timer", {}});
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].text,
              doubles::englishText().format("url.confirm.text.unknown", doubles::englishText().tr("url.command.on")));
    // A denial leaves the count of performed commands at one and frees the gate.
    intake.answer(false);
    EXPECT_EQ(performed.size(), 1u);
    EXPECT_FALSE(gate.isPending()); // the next question may open
}

TEST_F(URLCommandIntakeTest, WhileAskingDropsFurtherQuestionsAndACommandWithoutOneSupersedesIt) {
    located = senderOf("firefox", Liveness::running, true);
    intake.receive({"lumivale://on", {}});
    intake.receive({"lumivale://auto", {}}); // would ask too: dropped, the shown one stays
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_TRUE(intake.isAsking());

    intake.receive({"lumivale://off", {}}); // closes the question as denied and runs
    // The superseded question is taken down exactly once, and the answer given during that
    // dismissal must not start its "on".
    EXPECT_EQ(dismissals, 1);
    ASSERT_EQ(performed.size(), 1u);
    EXPECT_EQ(performed[0].first, LumivaleCommand::off());
    EXPECT_FALSE(gate.isPending());
    intake.answer(true); // a late "allow" of the superseded question runs nothing
    EXPECT_EQ(performed.size(), 1u);
}

TEST_F(URLCommandIntakeTest, ASupersededQuestionThatAnswersLaterStillRunsNothing) {
    // The dialog stays silent when dismissed, so the gate has to be freed by the superseding
    // itself. The "allow" that comes afterwards belongs to a question that no longer stands and
    // must not run the "on".
    answerOnDismiss = false;
    located = senderOf("firefox", Liveness::running, true);
    intake.receive({"lumivale://on", {}});
    intake.receive({"lumivale://off", {}});
    intake.answer(true);
    ASSERT_EQ(performed.size(), 1u);
    EXPECT_EQ(performed[0].first, LumivaleCommand::off());
    EXPECT_FALSE(gate.isPending());
}

TEST_F(URLCommandIntakeTest, AFloodOfLinksWritesABoundedLogThatSaysWhatItLeftOut) {
    located = senderOf("firefox", Liveness::running, true);
    intake.receive({"lumivale://on", {}});
    ASSERT_TRUE(intake.isAsking());
    // While the question shows, a page opens links in a loop; then it alternates asking and superseding.
    for (int i = 0; i < 5000; ++i) intake.receive({"lumivale://auto", {}});
    // The first "on" still meets the open question and is dropped, making 5001 drops. After that,
    // each "off" supersedes the question that is open and each "on" asks anew, so 2500 questions
    // are superseded and 2500 commands run.
    for (int i = 0; i < 5000; ++i) intake.receive({i % 2 ? "lumivale://off" : "lumivale://on", {}});
    // Counts by how a line begins. "supersedes" and "superseded" differ only in the last letter,
    // so the prefixes have to be spelled out that far to keep the two kinds apart.
    const auto count = [&](const std::string& start) {
        const auto messages = logSink->messages();
        return std::count_if(messages.begin(), messages.end(),
                             [&](const std::string& m) { return m.starts_with(start); });
    };
    // Cast to a signed type, as count_if returns a signed count and the two are compared below.
    constexpr auto most = static_cast<long>(URLCommandIntake::linesPerWindow);
    // The clock has stood still, so the whole flood falls into one window. Each kind of line has
    // its own allowance: a flood of one kind does not use up the lines of another.
    EXPECT_EQ(count("URL lumivale://"), most);
    EXPECT_EQ(count("URL command dropped"), most);
    EXPECT_EQ(count("URL command supersedes"), most);
    EXPECT_EQ(count("URL command superseded"), most);
    EXPECT_EQ(performed.size(), 2500u) << "the commands themselves all ran";

    clock += 10; // then each link gets its line again, the first of each kind saying what was left out
    intake.receive({"lumivale://on", {}});
    auto messages = logSink->messages();
    EXPECT_TRUE(messages.back().starts_with("URL lumivale://on from pid 4242 bundle - name firefox"))
        << messages.back();
    // One link before the loops and 10000 in them make 10001 lines, of which 20 were written and
    // 9981 left out.
    EXPECT_TRUE(messages.back().ends_with(" (9981 like it left out)")) << messages.back();
    intake.receive({"lumivale://off", {}});
    messages = logSink->messages();
    // Of 2500 lines of this kind 20 were written, which leaves 2480. The "off" writes its own URL
    // line first, then this one, then the line for the superseded question, so this is the last
    // but one.
    EXPECT_EQ(messages[messages.size() - 2], "URL command supersedes the pending confirmation (2480 like it left out)");
    EXPECT_EQ(messages.back(), "URL command superseded by a newer command (2480 like it left out)");
}

TEST(URLCommandIntake, LabelsTheStarterByNameOrByWhatIsKnown) {
    EXPECT_EQ(URLCommandIntake::startedByLabel(std::nullopt, doubles::englishText()),
              doubles::englishText().tr("url.sender.unknown"));
    EXPECT_EQ(URLCommandIntake::startedByLabel(URLCommandSender{.pid = 5, .name = "zsh"}, doubles::englishText()),
              "zsh");
    // An exited sender without a name is labelled as a script, while a running one without a name
    // gets the same label as no sender at all.
    EXPECT_EQ(URLCommandIntake::startedByLabel(URLCommandSender{.pid = 5, .exited = true}, doubles::englishText()),
              doubles::englishText().tr("url.sender.script"));
    EXPECT_EQ(URLCommandIntake::startedByLabel(URLCommandSender{.pid = 5}, doubles::englishText()),
              doubles::englishText().tr("url.sender.unknown"));
    EXPECT_EQ(URLCommandIntake::describe(LumivaleCommand::setAuto(false), doubles::englishText()),
              doubles::englishText().tr("url.command.auto"));
}

TEST(URLConfirmationDialog, OpensApplicationModalWithDenyAsDefaultAndEscape) {
    URLConfirmationDialog dialog;
    std::vector<bool> answers;
    const URLCommandIntake::Question question{"Title", "Text", "Allow", "Deny"};
    // The answers are collected in a list and not in a single flag, so that a callback called
    // twice for one question would show up.
    dialog.ask(question, [&](bool allowed) { answers.push_back(allowed); });
    QMessageBox* box = dialog.shown();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
    ASSERT_NE(box->defaultButton(), nullptr);
    EXPECT_EQ(box->defaultButton()->text(), "Deny");
    // Closing the box with Escape has to deny just as pressing Enter does; only a deliberate click
    // on the other button allows.
    EXPECT_EQ(box->escapeButton(), box->defaultButton());
    box->defaultButton()->click();
    EXPECT_EQ(answers, std::vector<bool>{false});

    // The same dialog object is asked again after an answer and must show a box that works anew.
    dialog.ask(question, [&](bool allowed) { answers.push_back(allowed); });
    for (auto* button : dialog.shown()->buttons())
        if (button->text() == "Allow") button->click();
    dialog.ask(question, [&](bool allowed) { answers.push_back(allowed); });
    // Dismissing a shown question answers it with false. The second call finds nothing to dismiss
    // and must add no answer, so three questions end in exactly three answers.
    dialog.dismiss();
    dialog.dismiss();
    EXPECT_EQ(answers, (std::vector<bool>{false, true, false}));
}

} // namespace
} // namespace lumivale::app
