#include "LumivaleAppKit/DesktopEntries/DesktopEntry.h"
#include "LumivaleAppKit/LaunchAtLogin/LaunchAtLogin.h"
#include "LumivaleAppKit/Processes/ChildRun.h"
#include "Support/ChildRunToEnd.h"
#include "Support/FileAppears.h"
#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <future>
#include <map>

namespace lumivale {
namespace {

namespace fs = std::filesystem;
using testing::TemporaryFolder;

// The Exec value as a launcher reads it: string escapes first, then the quoting, then "%%".
std::vector<std::string> launcherArguments(const std::string& execValue) {
    const auto line = DesktopEntry::unescapedString(execValue);
    std::vector<std::string> arguments;
    std::string current;
    bool inQuotes = false, any = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (inQuotes) {
            if (c == '\\' && i + 1 < line.size() && std::string_view("\"`$\\").find(line[i + 1]) != std::string::npos)
                current += line[++i];
            else if (c == '"') inQuotes = false;
            else current += c;
        } else if (c == '"') {
            inQuotes = any = true;
        } else if (c == ' ') {
            if (any) arguments.push_back(current);
            current.clear();
            any = false;
        } else {
            current += c;
            any = true;
        }
    }
    if (any) arguments.push_back(current);
    for (auto& argument : arguments) {
        std::string expanded;
        for (std::size_t i = 0; i < argument.size(); ++i) {
            expanded += argument[i];
            if (argument[i] == '%' && i + 1 < argument.size() && argument[i + 1] == '%') ++i;
        }
        argument = expanded;
    }
    return arguments;
}

TEST(DesktopEntry, StringEscapesRoundTrip) {
    struct Case {
        std::string value;
        std::string escaped;
    };
    const std::vector<Case> cases{
        {"Lumivale", "Lumivale"},
        {" lead and inner space", "\\slead and inner space"},
        {"back\\slash\nline\ttab\rreturn", "back\\\\slash\\nline\\ttab\\rreturn"},
        {"\"quoted\"; $x", "\"quoted\"; $x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DesktopEntry::escapedString(c.value), c.escaped) << c.value;
        EXPECT_EQ(DesktopEntry::unescapedString(c.escaped), c.value) << c.escaped;
    }
    // A reader keeps what it does not know, and a backslash at the end.
    EXPECT_EQ(DesktopEntry::unescapedString("\\q\\\"x\\"), "\\q\\\"x\\");
}

TEST(DesktopEntry, ExecLinesOfAwkwardPaths) {
    struct Case {
        const char* path;
        const char* exec;
    };
    const Case cases[] = {
        {"/usr/bin/lumivale-app", "/usr/bin/lumivale-app"},
        {"/opt/My Apps/lumivale-app", R"("/opt/My Apps/lumivale-app")"},
        {"/opt/100%/lumivale-app", "/opt/100%%/lumivale-app"},
        {"/opt/100% sure/app", R"("/opt/100%% sure/app")"},
        {"/opt/$HOME/`x`/app", R"("/opt/\\$HOME/\\`x\\`/app")"},
        {"/opt/say \"hi\"/app", R"("/opt/say \\"hi\\"/app")"},
        {"/opt/back\\slash/app", R"("/opt/back\\\\slash/app")"},
        {"/opt/it's/app", R"("/opt/it's/app")"},
        {"/opt/tab\there/app", R"("/opt/tab\there/app")"},
        {"/opt/né/app", "/opt/né/app"},
    };
    for (const auto& c : cases) {
        const auto exec = DesktopEntry::execValue({c.path});
        EXPECT_EQ(exec, c.exec) << c.path;
        EXPECT_EQ(launcherArguments(exec), std::vector<std::string>{c.path}) << c.path;
    }
}

TEST(DesktopEntry, ReadsTheMainGroupOnly) {
    const auto group = DesktopEntry::mainGroup("# comment\n[Other]\nHidden=true\n[Desktop Entry]\r\n"
                                               "Exec = /a\\sb \nName[cs]=Jméno\nHidden=false\nHidden=true\n");
    ASSERT_TRUE(group);
    EXPECT_EQ(group->at("Exec"), "/a b");
    EXPECT_EQ(group->at("Name[cs]"), "Jméno");
    EXPECT_EQ(group->at("Hidden"), "true");
    EXPECT_FALSE(DesktopEntry::mainGroup("[Other]\nExec=x\n"));
}

TEST(DesktopEntry, PicksTheLocalizedValueMostSpecificToTheMessagesLocale) {
    const std::map<std::string, std::string> all{
        {"Name", "Web Browser"},
        {"Name[cs]", "Prohlížeč webu"},
        {"Name[cs_CZ]", "Prohlížeč (CZ)"},
        {"Name[cs@latin]", "Prohlížeč (latin)"},
        {"Name[cs_CZ@latin]", "Prohlížeč (CZ latin)"},
        {"Name[sr]", ""},
        {"Name[de_DE]", "Webbrowser"},
    };
    struct Case {
        std::vector<std::string> keys; // the group's localized keys besides Name
        const char* locale;
        const char* name;
    };
    const std::vector<Case> cases{
        {{"Name[cs]", "Name[cs_CZ]", "Name[cs@latin]", "Name[cs_CZ@latin]"},
         "cs_CZ.UTF-8@latin",
         "Prohlížeč (CZ latin)"},
        {{"Name[cs]", "Name[cs_CZ]", "Name[cs@latin]"}, "cs_CZ.UTF-8@latin", "Prohlížeč (CZ)"},
        {{"Name[cs]", "Name[cs@latin]"}, "cs_CZ.UTF-8@latin", "Prohlížeč (latin)"},
        {{"Name[cs]"}, "cs_CZ.UTF-8@latin", "Prohlížeč webu"},
        {{"Name[cs]", "Name[cs_CZ@latin]", "Name[cs@latin]"}, "cs_CZ.UTF-8", "Prohlížeč webu"},
        {{"Name[cs]", "Name[cs_CZ]"}, "cs_CZ.UTF-8", "Prohlížeč (CZ)"},
        {{"Name[cs]", "Name[cs_CZ]"}, "cs", "Prohlížeč webu"},
        {{"Name[cs]", "Name[cs_CZ]"}, "cs_SK.UTF-8", "Prohlížeč webu"},
        {{"Name[cs@latin]", "Name[cs_CZ@latin]"}, "cs", "Web Browser"},
        {{"Name[de_DE]"}, "de", "Web Browser"},       // a country-specific name is not the language's
        {{"Name[sr]"}, "sr_RS.UTF-8", "Web Browser"}, // an empty translation counts as none
        {{"Name[cs]"}, "C.UTF-8", "Web Browser"},
        {{"Name[cs]"}, "", "Web Browser"},
    };
    for (const auto& c : cases) {
        std::map<std::string, std::string> group{{"Name", all.at("Name")}, {"Exec", "browser"}};
        for (const auto& key : c.keys) group[key] = all.at(key);
        EXPECT_EQ(DesktopEntry::localizedValue(group, "Name", c.locale), c.name)
            << c.locale << " " << ::testing::PrintToString(c.keys);
    }
    EXPECT_EQ(DesktopEntry::localizedValue({{"Name[cs]", "Jméno"}}, "Name", "en_US.UTF-8"), std::nullopt);
    EXPECT_EQ(DesktopEntry::localizedValue({{"Name", ""}}, "Name", "cs"), std::nullopt);
}

class LaunchAtLoginTest : public ::testing::Test {
protected:
    LaunchAtLogin item(const std::string& executable = "/opt/My Apps/lumivale-app") {
        return LaunchAtLogin(folder / "config/autostart", executable, "Lumivale", "org.example.App.desktop");
    }
    void writeEntry(const std::string& text) {
        fs::create_directories(folder / "config/autostart");
        std::ofstream(folder / "config/autostart/org.example.App.desktop") << text;
    }
    TemporaryFolder folder;
};

TEST_F(LaunchAtLoginTest, TurningOnWritesAnEntryThatRunsTheExecutable) {
    const auto login = item();
    EXPECT_FALSE(login.isEnabled());
    EXPECT_FALSE(login.requiresApproval());
    login.set(true);
    EXPECT_TRUE(login.isEnabled());

    std::ifstream in(login.entryPath());
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto group = DesktopEntry::mainGroup(text);
    ASSERT_TRUE(group);
    EXPECT_EQ(group->at("Type"), "Application");
    EXPECT_EQ(group->at("Name"), "Lumivale");
    EXPECT_EQ(text.find("Exec=\"/opt/My Apps/lumivale-app\"\n") != std::string::npos, true) << text;
    struct stat info {};
    ASSERT_EQ(::stat(login.entryPath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);

    login.set(true); // again: the same entry
    EXPECT_TRUE(login.isEnabled());
    login.set(false);
    EXPECT_FALSE(login.isEnabled());
    EXPECT_FALSE(fs::exists(login.entryPath()));
    login.set(false); // nothing to remove
}

TEST_F(LaunchAtLoginTest, StatusIsReadBackFromTheFile) {
    const auto login = item();
    const std::pair<const char*, bool> cases[] = {
        {"[Desktop Entry]\nType=Application\nExec=/usr/bin/lumivale-app\n", true},
        {"[Desktop Entry]\nType=Application\nExec=/usr/bin/lumivale-app\nHidden=true\n", false},
        {"[Desktop Entry]\nExec=/usr/bin/lumivale-app\nX-GNOME-Autostart-enabled=false\n", false},
        {"[Desktop Entry]\nType=Application\n", false},
        {"garbage", false},
    };
    for (const auto& [text, enabled] : cases) {
        writeEntry(text);
        EXPECT_EQ(login.isEnabled(), enabled) << text;
    }
    // Turning on again replaces the hidden entry the desktop left.
    writeEntry("[Desktop Entry]\nExec=/usr/bin/lumivale-app\nHidden=true\n");
    login.set(true);
    EXPECT_TRUE(login.isEnabled());
}

// The autostart folder may be a link into the user's own files, never a way into another user's.
TEST_F(LaunchAtLoginTest, WritesOnlyIntoAnAutostartFolderOfTheUsersOwn) {
    fs::create_directories(folder / "config");
    fs::create_directory(folder / "dotfiles");
    fs::create_directory_symlink(folder / "dotfiles", folder / "config/autostart");
    item().set(true);
    EXPECT_TRUE(fs::exists(folder / "dotfiles/org.example.App.desktop"));

    if (::geteuid() != 0) GTEST_SKIP() << "only root can make a folder of another user";
    fs::remove(folder / "dotfiles/org.example.App.desktop");
    ASSERT_EQ(::chown((folder / "dotfiles").c_str(), 4242, 4242), 0);
    EXPECT_THROW(item().set(true), LaunchAtLoginError);
    EXPECT_TRUE(fs::is_empty(folder / "dotfiles"));
}

TEST_F(LaunchAtLoginTest, FailuresAreThrownAndChangeNothing) {
    EXPECT_THROW(item("relative/app").set(true), LaunchAtLoginError);
    EXPECT_THROW(item("/opt/bad\x01name").set(true), LaunchAtLoginError);
    EXPECT_THROW(item("/opt/\xff\xfe").set(true), LaunchAtLoginError);
    EXPECT_THROW(item("/opt/back\\slash/app").set(true), LaunchAtLoginError);
    EXPECT_FALSE(fs::exists(folder / "config/autostart/org.example.App.desktop"));

    std::ofstream(folder / "config") << ""; // a file where the folder should be
    try {
        item().set(true);
        FAIL() << "no error";
    } catch (const LaunchAtLoginError& error) {
        EXPECT_NE(std::string(error.what()).find((folder / "config").string()), std::string::npos) << error.what();
    }
}

std::optional<ChildRun::Result> run(const std::string& executable, const std::vector<std::string>& arguments) {
    return testing::runToEnd(executable, arguments, 20.0);
}

// The desktops' own readers of the entries must start the program of every entry that is written,
// whatever its path holds: GLib's launcher, which runs it here, and systemd's autostart generator,
// which turns the entries of a GNOME session into units, where it is installed.
TEST(LaunchAtLoginEntry, TheDesktopsLaunchersStartTheProgramOfEveryAwkwardPath) {
    const char* const folders[] = {"My Apps", "it's",      "say \"hi\"", "100%", "100% sure", "%u %f",   "$HOME",
                                   "`x`",     "new\nline", "tab\there",  "a=b",  "né ü",      " leading"};
    const fs::path generator = "/usr/lib/systemd/user-generators/systemd-xdg-autostart-generator";
    TemporaryFolder folder;
    int index = 0;
    for (const char* name : folders) {
        SCOPED_TRACE(name);
        const auto case_ = folder / std::to_string(++index);
        const auto program = case_ / name / "lumivale-app";
        const auto launched = case_ / "launched";
        fs::create_directories(program.parent_path());
        std::ofstream(program) << "#!/bin/sh\nprintf '%s' \"$0\" > '" << launched.string() << ".part' && mv '"
                               << launched.string() << ".part' '" << launched.string() << "'\n";
        fs::permissions(program, fs::perms::owner_all);
        const LaunchAtLogin login(case_ / "autostart", program.string(), "Lumivale", "org.example.App.desktop");
        login.set(true);

        if (fs::exists(generator)) {
            const auto units = case_ / "units";
            fs::create_directories(units);
            run("/usr/bin/env", {"XDG_CONFIG_HOME=" + case_.string(), "XDG_CONFIG_DIRS=/nonexistent",
                                 generator.string(), units.string(), units.string(), units.string()});
            EXPECT_TRUE(fs::exists(units / "app-org.example.App@autostart.service"));
        }

        const auto result = run("/usr/bin/gio", {"launch", login.entryPath().string()});
        ASSERT_TRUE(result) << "gio (Debian's libglib2.0-bin) is needed";
        EXPECT_EQ(result->status, 0) << result->stderr;
        if (result->status != 0) continue;
        EXPECT_TRUE(testing::fileAppears(launched));
        std::ifstream in(launched);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), program.string());
    }
}

} // namespace
} // namespace lumivale
