// The tray application end to end: the real lumivale-app on the offscreen Qt platform, against the
// real helper on a simulated machine, driven by the real command-line tool and by second instances
// that forward lumivale:// URLs. Everything lives in a temporary folder that stands in for the
// user's home, runtime and data folders; no display, session bus or desktop is needed.
#include "LumivaleAppKit/Stores/FileSessionLogStore.h"
#include "LumivaleCore/SessionLogCoding.h"
#include "LumivaleIntegrations/AppChannel.h"
#include "LumivaleXPC/HelperClient.h"
#include "LumivaleXPC/LumivaleXPCConstants.h"
#include "Platform/CodeSigning/TrustedOwnerVerifier.h"
#include "Platform/FileSystem/UserFolders.h"
#include "Platform/PowerManagement/SimulatedMachine.h"
#include "Support/BusServiceThread.h"
#include "Support/Eventually.h"
#include "Support/HelperProcess.h"
#include "Support/PrivateBus.h"
#include "Support/TemporaryFolder.h"
#include "Support/TestFiles.h"
#include "Support/VirtualDisplay.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

namespace lumivale {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::HelperProcess;
using testing::readFileIfAny;

// The variables the application and the tool read, pointed into the test's folder, and the
// desktop's (display, session bus) removed; all restored afterwards.
class ScopedEnvironment {
public:
    void set(const char* name, const std::optional<std::string>& value) {
        const char* old = std::getenv(name);
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value) ::setenv(name, value->c_str(), 1);
        else ::unsetenv(name);
    }
    ~ScopedEnvironment() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else ::unsetenv(it->first.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

class AppSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        environment.set("HOME", home.string());
        environment.set("XDG_RUNTIME_DIR", runtime.string());
        environment.set("XDG_CONFIG_HOME", (home / ".config").string());
        environment.set("XDG_DATA_HOME", (home / ".local/share").string());
        environment.set("XDG_DATA_DIRS", (folder / "system-data").string());
        environment.set("XDG_CONFIG_DIRS", (folder / "system-config").string());
        environment.set("QT_QPA_PLATFORM", display.empty() ? "offscreen" : "xcb");
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XDG_CURRENT_DESKTOP"})
            environment.set(name, std::nullopt);
        if (!display.empty()) environment.set("DISPLAY", display);
        if (!sessionBus.empty()) environment.set("DBUS_SESSION_BUS_ADDRESS", sessionBus);

        // The helper accepts the application only as an executable that no one else may write.
        std::filesystem::copy_file(LUMIVALE_APP_BINARY, app);
        std::filesystem::permissions(app, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                              std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                              std::filesystem::perms::others_exec);
        machine.write(SimulatedSetting::ac, "true");
        startHelper(folder.path());
        HelperClient::Environment clientEnvironment;
        clientEnvironment.socketPath = machine.folder() / "helper.sock";
        clientEnvironment.peerVerifier = std::make_shared<codesign::TrustedOwnerVerifier>(::geteuid());
        client = std::make_unique<HelperClient>(5.0, false, LumivaleXPCConstants::machServiceName(), clientEnvironment);

        appPid =
            testing::startProgram(app, {"--simulated-machine", machine.folder().string()}, folder / "app.out", appLog);
        ASSERT_TRUE(eventually([&] { return std::filesystem::exists(stateFile); })) << log();
    }

    void TearDown() override {
        if (appPid > 0) {
            ::kill(appPid, SIGKILL);
            ::waitpid(appPid, nullptr, 0);
        }
    }

    // The helper admits the application and this program as the tool; `run` holds its
    // notification socket and log.
    void startHelper(const std::filesystem::path& run) {
        helper = std::make_unique<HelperProcess>(
            run,
            std::vector<std::string>{"--simulated-machine", machine.folder().string(), "--client-executable",
                                     LumivaleXPCConstants::appBundleID() + "=" + app.string(), "--client-executable",
                                     LumivaleXPCConstants::cliIdentifier() + "=" + testing::thisExecutable().string()});
        ASSERT_TRUE(helper->waitUntilReady()) << helper->log();
    }

    std::string log() const { return "application log:\n" + readFileIfAny(appLog) + "\nhelper log:\n" + helper->log(); }

    std::string cli(const std::vector<std::string>& arguments) {
        const auto result = testing::runToCompletion(LUMIVALE_CLI_BINARY, arguments, folder.path());
        EXPECT_EQ(result.status, 0) << arguments.front();
        return result.output;
    }

    // Starts a second instance with a URL; it hands the URL over and ends at once.
    void forward(const std::string& url) {
        const auto result = testing::runToCompletion(app, {url}, folder.path());
        EXPECT_EQ(result.status, 0) << readFileIfAny(folder / "program.err");
    }

    void writeScript(const std::filesystem::path& path, const std::string& text) {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << text;
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }

    // Makes `handler` the desktop's handler of lumivale:// links, as the package's entry does, and
    // gives the open tool a display to open them on.
    void registerURLHandler(const std::filesystem::path& handler) {
        const auto applications = home / ".local/share/applications";
        std::filesystem::create_directories(applications);
        std::ofstream(applications / "lumivale-test.desktop")
            << "[Desktop Entry]\nType=Application\nName=Lumivale\nExec=" << handler.string()
            << " %u\nMimeType=x-scheme-handler/lumivale;\n";
        std::filesystem::create_directories(home / ".config");
        std::ofstream(home / ".config/mimeapps.list")
            << "[Default Applications]\nx-scheme-handler/lumivale=lumivale-test.desktop\n";
        environment.set("DISPLAY", ":lumivale-test");
        // The open tool's generic way, whatever desktop the tests run in.
        for (const char* name :
             {"DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID", "MATE_DESKTOP_SESSION_ID"})
            environment.set(name, std::nullopt);
    }

    // The client IDs of the helper's leases.
    std::vector<std::string> leases() {
        std::promise<std::vector<std::string>> promise;
        auto future = promise.get_future();
        client->status([&promise](HelperResult<HelperStatus> result) {
            std::vector<std::string> ids;
            if (result.ok())
                for (const auto& lease : result.value().leases) ids.push_back(lease.clientID);
            promise.set_value(ids);
        });
        return future.get();
    }
    bool holdsAppLease() { return leases() == std::vector<std::string>{"app"}; }

    std::optional<int> waitForAppExit(std::chrono::milliseconds deadline) {
        int status = 0;
        if (!eventually([&] { return ::waitpid(appPid, &status, WNOHANG) == appPid; }, deadline)) return std::nullopt;
        appPid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    std::string display;    // the X display the application runs on; empty: Qt's offscreen platform
    std::string sessionBus; // the address of the application's session bus; empty: none
    testing::TemporaryFolder folder;
    std::filesystem::path home = folder / "home";
    std::filesystem::path runtime = folder / "run";
    std::filesystem::path app = folder / "lumivale-app";
    std::filesystem::path appLog = folder / "app.log";
    std::filesystem::path stateFile = home / ".local/share/Lumivale/state.json";
    ScopedEnvironment environment;
    SimulatedMachine machine = SimulatedMachine::create(folder / "machine");
    std::unique_ptr<HelperProcess> helper;
    std::unique_ptr<HelperClient> client;
    pid_t appPid = -1;
};

TEST_F(AppSystemTest, SessionsFromTheToolHoldTheLeaseAndQuittingReleasesIt) {
    cli({"on"});
    ASSERT_TRUE(eventually([&] { return holdsAppLease(); })) << log();
    EXPECT_EQ(machine.read(SimulatedSetting::sleepDisabled), "true");
    EXPECT_TRUE(eventually([&] { return cli({"status"}).find("Status: holding (manual)") != std::string::npos; }));
    EXPECT_NE(cli({"status"}).find("Helper lease: held"), std::string::npos);

    cli({"timer", "1"});
    EXPECT_TRUE(eventually([&] { return cli({"status"}).find("Status: holding (timed)") != std::string::npos; }))
        << log();
    EXPECT_TRUE(holdsAppLease());

    cli({"off"});
    ASSERT_TRUE(eventually([&] { return leases().empty(); })) << log();
    EXPECT_TRUE(eventually([&] { return cli({"status"}).find("Helper lease: not held") != std::string::npos; }));
    EXPECT_NE(cli({"status"}).find("ended: userStopped"), std::string::npos) << cli({"status"});
    EXPECT_EQ(machine.read(SimulatedSetting::sleepDisabled), "false");

    // Quitting while a session holds the lease: the lease goes first, then the state file.
    cli({"on"});
    ASSERT_TRUE(eventually([&] { return holdsAppLease(); })) << log();
    ::kill(appPid, SIGTERM);
    ASSERT_EQ(waitForAppExit(15s), 0) << log();
    EXPECT_TRUE(leases().empty());
    EXPECT_EQ(machine.read(SimulatedSetting::sleepDisabled), "false");
    EXPECT_FALSE(std::filesystem::exists(stateFile));
}

TEST_F(AppSystemTest, AFloodOfCommandsFromOneProcessLeavesTheUsersNextCommandNext) {
    // Two thousand toggles from one process, as fast as the channel takes them (a full channel
    // drops a datagram; it is sent again).
    const auto poster = AppChannel::poster(UserFolders::fromEnvironment());
    int delivered = 0;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (delivered < 2000 && std::chrono::steady_clock::now() < deadline) {
        if (AppChannel::postCommand("lumivale://toggle", *poster) == notifications::PostOutcome::delivered) ++delivered;
        else std::this_thread::sleep_for(1ms);
    }
    ASSERT_EQ(delivered, 2000);

    // The user's own command runs right after the one under way, and no toggle of the flood after it.
    cli({"timer", "30"});
    ASSERT_TRUE(eventually([&] { return cli({"status"}).find("Status: holding (timed)") != std::string::npos; }))
        << log();
    const auto status = cli({"status"});
    EXPECT_NE(status.find("Remaining: 30 min"), std::string::npos) << status;
    // A toggle of the user's comes after everything in the row: it stops the timed session when no
    // toggle of the flood ran after the timer, and when it shows, the row has run. A flood toggle
    // after the timer would have left a session of its own behind the timed one, or this toggle
    // would start one.
    cli({"toggle"});
    ASSERT_TRUE(eventually([&] { return cli({"status"}).find("ended: userStopped") != std::string::npos; }))
        << cli({"status"}) << log();
    ::kill(appPid, SIGTERM);
    EXPECT_EQ(waitForAppExit(15s), 0) << log();
    const auto history = sessionLogFromJSON(
        json::parse(readFileIfAny(FileSessionLogStore::location({.home = home, .dataHome = home / ".local/share"}))),
        json::DateCoding::iso8601);
    ASSERT_FALSE(history.entries().empty());
    EXPECT_EQ(history.entries().back().mode, SessionModeKind::timed);
    EXPECT_EQ(history.entries().back().endReason, SessionEndReason::userStopped());
}

TEST_F(AppSystemTest, AGracefulHelperRestartDoesNotEndTheSession) {
    machine.write(SimulatedSetting::lid, "closed");
    cli({"on"});
    ASSERT_TRUE(eventually([&] { return holdsAppLease(); })) << log();

    // The helper stops as for a package upgrade; the application notices while it is away.
    helper->signal(SIGTERM);
    ASSERT_EQ(helper->waitForExit(), 0);
    ASSERT_TRUE(eventually([&] {
        return readFileIfAny(stateFile).find("\"holdingLease\": false") != std::string::npos;
    })) << log();
    std::filesystem::create_directories(folder / "restarted");
    startHelper(folder / "restarted");

    // The restarted helper knows no lease and would put the closed laptop to sleep without one.
    EXPECT_TRUE(eventually([&] { return holdsAppLease(); })) << log();
    EXPECT_NE(cli({"status"}).find("Status: holding (manual)"), std::string::npos) << cli({"status"});
    EXPECT_TRUE(machine.forcedSleeps().empty());
    ::kill(appPid, SIGTERM);
    EXPECT_EQ(waitForAppExit(15s), 0) << log();
}

TEST_F(AppSystemTest, QuittingWhileIdleEndsCleanly) {
    // The first evaluation has published the state; the loop now sleeps or evaluates again, and
    // neither may leave anything behind (the sanitizers' leak check ends the process with 1).
    ::kill(appPid, SIGTERM);
    ASSERT_EQ(waitForAppExit(15s), 0) << log();
    EXPECT_FALSE(std::filesystem::exists(stateFile));
}

TEST_F(AppSystemTest, ForwardedURLsRunForFamiliarSendersAndWaitForTheUserForWebBrowsers) {
    // This test program, a named process that opens no web links, forwards a timer.
    forward("lumivale://timer?minutes=5");
    ASSERT_TRUE(eventually([&] { return holdsAppLease(); })) << log();
    EXPECT_TRUE(eventually([&] { return cli({"status"}).find("Status: holding (timed)") != std::string::npos; }));
    EXPECT_NE(cli({"status"}).find("Remaining: 5 min"), std::string::npos) << cli({"status"});
    cli({"off"});
    ASSERT_TRUE(eventually([&] { return leases().empty(); })) << log();

    // Now the desktop lists this program as a web browser: its URLs wait for the user's answer.
    const auto applications = home / ".local/share/applications";
    std::filesystem::create_directories(applications);
    std::ofstream(applications / "test-browser.desktop")
        << "[Desktop Entry]\nType=Application\nName=Test Browser\nExec=" << testing::thisExecutable().string()
        << " %u\nMimeType=text/html;x-scheme-handler/https;\n";
    forward("lumivale://on");
    forward("lumivale://toggle"); // a second question while the first is shown is dropped
    ASSERT_TRUE(eventually([&] {
        return readFileIfAny(appLog).find("dropped: another confirmation is already shown") != std::string::npos;
    })) << log();
    EXPECT_TRUE(leases().empty());
    EXPECT_EQ(cli({"status"}).find("Status: holding"), std::string::npos);
    EXPECT_EQ(readFileIfAny(appLog).find("URL command lumivale"), std::string::npos);

    // A command that needs no question closes the open one as superseded.
    forward("lumivale://off");
    EXPECT_TRUE(eventually([&] {
        return readFileIfAny(appLog).find("superseded by a newer command") != std::string::npos;
    })) << log();
    EXPECT_TRUE(leases().empty());
}

// A URL opened from a terminal through the desktop's open tool: the tool waits for the forwarder,
// which hands the URL over and exits, and the tool exits with it. The running application is
// stopped meanwhile, so it reads the URL only once both are gone: the forwarder's own record of
// who started it decides.
TEST_F(AppSystemTest, AURLOpenedThroughTheOpenToolRunsAlsoWhenTheToolHasExited) {
    registerURLHandler(app);
    ASSERT_EQ(::kill(appPid, SIGSTOP), 0);
    const auto opened = testing::runToCompletion("/usr/bin/xdg-open", {"lumivale://timer?minutes=5"}, folder.path());
    ::kill(appPid, SIGCONT);
    ASSERT_EQ(opened.status, 0) << readFileIfAny(folder / "program.err");
    // This test program ran the open tool: a named program that opens no web links.
    EXPECT_TRUE(eventually([&] { return holdsAppLease(); })) << log();
    EXPECT_TRUE(eventually([&] { return cli({"status"}).find("Status: holding (timed)") != std::string::npos; }));
}

// A web browser (known only through the launcher script its desktop entry runs) opens a URL the
// way some do, through `sh -c` and the open tool, whose handler is itself a script: every one of
// them still runs when the application judges the URL, and the browser is asked about, by the
// name of its entry.
TEST_F(AppSystemTest, ABrowserThatRunsTheOpenToolThroughShellsIsAsked) {
    const auto release = folder / "release";
    const auto handler = folder / "bin/lumivale-handler";
    writeScript(handler, "#!/bin/sh\n\"" + app.string() + "\" \"$1\"\nwhile [ ! -e \"" + release.string() +
                             "\" ]; do sleep 0.05; done\n");
    registerURLHandler(handler);
    writeScript(folder / "bin/test-browser", "#!/bin/sh\nexec \"" + testing::thisExecutable().string() + "\" \"$@\"\n");
    std::ofstream(home / ".local/share/applications/test-browser.desktop")
        << "[Desktop Entry]\nType=Application\nName=Test Browser\nExec=" << (folder / "bin/test-browser").string()
        << " %u\nMimeType=text/html;x-scheme-handler/https;\n";

    const pid_t shell = testing::startProgram("/bin/sh", {"-c", "xdg-open \"$0\"; exit $?", "lumivale://on"},
                                              folder / "shell.out", folder / "shell.err");
    const auto judged =
        "URL lumivale://on from pid " + std::to_string(::getpid()) + " bundle test-browser name Test Browser";
    const bool seen = eventually([&] { return readFileIfAny(appLog).find(judged) != std::string::npos; });
    std::ofstream(release.string()).flush();
    int status = 0;
    ::waitpid(shell, &status, 0);
    ASSERT_TRUE(seen) << log();
    // It waits for the user: a command that needs no question supersedes it.
    forward("lumivale://off");
    EXPECT_TRUE(eventually([&] {
        return readFileIfAny(appLog).find("superseded by a newer command") != std::string::npos;
    })) << log();
    EXPECT_TRUE(leases().empty());
}

#if defined(LUMIVALE_XVFB) && defined(LUMIVALE_TRAYER)
// WCAG's relative luminance of a 0xRRGGBB pixel, and the contrast ratio of two.
double luminance(std::uint32_t pixel) {
    const auto linear = [](std::uint32_t channel) {
        const double value = channel / 255.0;
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(pixel >> 16 & 0xff) + 0.7152 * linear(pixel >> 8 & 0xff) + 0.0722 * linear(pixel & 0xff);
}
double contrast(std::uint32_t a, std::uint32_t b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The Settings part of the desktop portal on the test's session bus, preferring one colour scheme.
int readPortalSetting(sd_bus_message* call, void* userdata, sd_bus_error* error) {
    const char *group = nullptr, *key = nullptr;
    if (sd_bus_message_read(call, "ss", &group, &key) < 0) return -EINVAL;
    if (std::string_view(group) != "org.freedesktop.appearance" || std::string_view(key) != "color-scheme")
        return sd_bus_error_set(error, "org.freedesktop.portal.Error.NotFound", "no such setting");
    return sd_bus_reply_method_return(call, "v", "u", *static_cast<const std::uint32_t*>(userdata));
}

const sd_bus_vtable settingsVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("ReadOne", "ss", "v", readPortalSetting, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_SIGNAL("SettingChanged", "ssv", 0),
    SD_BUS_VTABLE_END,
};

class StandInSettingsPortal {
public:
    StandInSettingsPortal(const std::string& address, std::uint32_t colorScheme)
        : colorScheme_(colorScheme), service_(open(address)) {
        if (sd_bus_add_object_vtable(service_.bus(), nullptr, "/org/freedesktop/portal/desktop",
                                     "org.freedesktop.portal.Settings", settingsVtable, &colorScheme_) < 0 ||
            sd_bus_request_name(service_.bus(), "org.freedesktop.portal.Desktop", 0) < 0)
            throw std::runtime_error("stand-in portal: cannot serve the settings");
        service_.start();
    }

private:
    static SdBusPtr open(const std::string& address) {
        BusFailure failure;
        auto bus = openBus(address, std::chrono::seconds{5}, failure);
        if (!bus) throw std::runtime_error("stand-in portal: " + failure.description());
        return bus;
    }

    std::uint32_t colorScheme_;
    testing::BusServiceThread service_;
};

// A connection to the virtual X server's first screen, closed with it, that reads its pixels.
class ScreenConnection {
public:
    explicit ScreenConnection(const std::string& display) : connection_(xcb_connect(display.c_str(), nullptr)) {
        if (!xcb_connection_has_error(connection_)) screen_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    }
    ~ScreenConnection() { xcb_disconnect(connection_); }
    ScreenConnection(const ScreenConnection&) = delete;
    ScreenConnection& operator=(const ScreenConnection&) = delete;

    bool ok() const { return screen_ != nullptr; }
    xcb_connection_t* get() const { return connection_; }
    const xcb_screen_t& screen() const { return *screen_; }

    // The pixels 0xXXRRGGBB of a rectangle of the screen, rows first; empty when it cannot be read.
    std::vector<std::uint32_t> pixels(std::int16_t x, std::int16_t y, std::uint16_t width, std::uint16_t height) const {
        std::vector<std::uint32_t> read;
        auto* image = xcb_get_image_reply(
            connection_, xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, screen_->root, x, y, width, height, ~0u),
            nullptr);
        if (image && xcb_get_image_data_length(image) == width * height * 4) {
            const auto* data = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(image));
            read.assign(data, data + std::size_t(width) * height);
        }
        std::free(image);
        return read;
    }

private:
    xcb_connection_t* connection_;
    xcb_screen_t* screen_ = nullptr;
};

// The application's test on a virtual X server of its own, with a connection that reads its screen.
class VirtualScreenTest : public AppSystemTest {
protected:
    void connectToScreen() {
        ASSERT_FALSE(server.name().empty()) << "Xvfb did not start";
        screenConnection = std::make_unique<ScreenConnection>(server.name());
        ASSERT_TRUE(screenConnection->ok());
        connection = screenConnection->get();
        screen = &screenConnection->screen();
    }

    testing::VirtualDisplay server{LUMIVALE_XVFB, "640x480x24"};
    std::unique_ptr<ScreenConnection> screenConnection;
    xcb_connection_t* connection = nullptr;
    const xcb_screen_t* screen = nullptr;
};

// A panel's tint and what the settings portal prefers (absent: no portal runs).
struct PanelCase {
    const char* name;
    const char* tint;
    std::optional<std::uint32_t> portalColorScheme; // 1 prefers dark, 2 light
};
void PrintTo(const PanelCase& panel, std::ostream* out) { *out << panel.name; }

// The application docked in a real XEmbed tray that publishes no colours, on a panel of the given
// tint over a desktop of the other shade, with the desktop's preferred scheme from the settings
// portal, which says nothing about the panel.
class XEmbedTrayPanelTest : public VirtualScreenTest, public ::testing::WithParamInterface<PanelCase> {
protected:
    void SetUp() override {
        connectToScreen();
        if (HasFatalFailure()) return;
        // Reading the screen past the panel's edge would see the other shade.
        const std::uint32_t desktop = std::string_view(GetParam().tint) == "0x2b2b2b" ? 0xffffff : 0x000000;
        xcb_change_window_attributes(connection, screen->root, XCB_CW_BACK_PIXEL, &desktop);
        xcb_clear_area(connection, 0, screen->root, 0, 0, 0, 0);
        xcb_flush(connection);
        display = server.name();
        environment.set("DISPLAY", display);
        trayer = testing::startProgram(LUMIVALE_TRAYER,
                                       {"--edge", "top", "--align", "right", "--widthtype", "request", "--height", "26",
                                        "--transparent", "true", "--alpha", "0", "--tint", GetParam().tint},
                                       folder / "trayer.out", folder / "trayer.err");
        ASSERT_TRUE(eventually([&] { return trayIsUp(); })) << readFileIfAny(folder / "trayer.err");
        if (GetParam().portalColorScheme) {
            privateBus = testing::startPrivateBus();
            if (!privateBus) GTEST_SKIP() << testing::noDBusDaemon;
            portal = std::make_unique<StandInSettingsPortal>(privateBus->address(), *GetParam().portalColorScheme);
            sessionBus = privateBus->address();
        }
        AppSystemTest::SetUp();
    }
    void TearDown() override {
        AppSystemTest::TearDown();
        if (trayer > 0) {
            ::kill(trayer, SIGTERM);
            ::waitpid(trayer, nullptr, 0);
        }
    }

    bool trayIsUp() {
        const auto name = std::string("_NET_SYSTEM_TRAY_S0");
        auto* atom = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, std::uint16_t(name.size()), name.c_str()), nullptr);
        if (!atom) return false;
        auto* owner =
            xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
        const bool up = owner && owner->owner != XCB_NONE;
        std::free(owner);
        std::free(atom);
        return up;
    }

    // The pixels of the panel (the viewable window at the screen's top right edge), rows first.
    std::vector<std::vector<std::uint32_t>> panel() {
        std::vector<std::vector<std::uint32_t>> rows;
        auto* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, screen->root), nullptr);
        if (!tree) return rows;
        const auto* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree) && rows.empty(); ++i) {
            auto* attributes = xcb_get_window_attributes_reply(
                connection, xcb_get_window_attributes(connection, children[i]), nullptr);
            auto* geometry = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, children[i]), nullptr);
            if (attributes && geometry && attributes->map_state == XCB_MAP_STATE_VIEWABLE && geometry->y == 0 &&
                geometry->x + geometry->width == screen->width_in_pixels && geometry->height < 40) {
                const auto pixels = screenConnection->pixels(geometry->x, 0, geometry->width, geometry->height);
                const std::ptrdiff_t width = geometry->width;
                for (std::ptrdiff_t y = 0; !pixels.empty() && y < geometry->height; ++y)
                    rows.emplace_back(pixels.begin() + y * width, pixels.begin() + (y + 1) * width);
            }
            std::free(attributes);
            std::free(geometry);
        }
        std::free(tree);
        return rows;
    }

    // The strongest contrast of a pixel in the panel's rows from `firstRow` against the panel's
    // corner, which the icon does not cover.
    double strongestContrast(double firstRow = 0) {
        const auto rows = panel();
        if (rows.size() < 2 || rows[0].size() < 2) return 1;
        double strongest = 1;
        for (auto y = std::size_t(firstRow * double(rows.size())); y < rows.size(); ++y)
            for (const auto pixel : rows[y])
                strongest = std::max(strongest, contrast(pixel & 0xffffff, rows[0][0] & 0xffffff));
        return strongest;
    }

    pid_t trayer = -1;
    std::unique_ptr<testing::PrivateBus> privateBus;
    std::unique_ptr<StandInSettingsPortal> portal;
};

TEST_P(XEmbedTrayPanelTest, TheIconStandsOutFromThePanel) {
    // Idle: the laptop in the glyph colour.
    EXPECT_TRUE(eventually([&] { return strongestContrast() >= 3; })) << strongestContrast() << "\n" << log();
    // Timed: the time below the symbol.
    cli({"timer", "90"});
    EXPECT_TRUE(eventually([&] { return strongestContrast(0.7) >= 3; })) << strongestContrast(0.7);
}

INSTANTIATE_TEST_SUITE_P(DarkAndLight, XEmbedTrayPanelTest,
                         ::testing::Values(PanelCase{"Dark", "0x2b2b2b", std::nullopt},
                                           PanelCase{"Light", "0xeeeeee", std::nullopt},
                                           PanelCase{"DarkWhileThePortalPrefersLight", "0x2b2b2b", 2u},
                                           PanelCase{"LightWhileThePortalPrefersDark", "0xeeeeee", 1u}),
                         [](const auto& instance) { return std::string(instance.param.name); });

// The application on a display without any tray, so that it opens its status window, on a desktop
// whose settings portal prefers dark while Qt draws light windows (no platform theme follows it).
class WindowFormTest : public VirtualScreenTest {
protected:
    void SetUp() override {
        connectToScreen();
        if (HasFatalFailure()) return;
        display = server.name();
        privateBus = testing::startPrivateBus();
        if (!privateBus) GTEST_SKIP() << testing::noDBusDaemon;
        portal = std::make_unique<StandInSettingsPortal>(privateBus->address(), 1u); // prefers dark
        sessionBus = privateBus->address();
        AppSystemTest::SetUp();
    }

    // How many pixels of the screen are of the colour 0xRRGGBB.
    int pixelsOf(std::uint32_t colour) {
        const auto pixels = screenConnection->pixels(0, 0, screen->width_in_pixels, screen->height_in_pixels);
        return int(std::count_if(pixels.begin(), pixels.end(),
                                 [&](std::uint32_t pixel) { return (pixel & 0xffffff) == colour; }));
    }

    std::unique_ptr<testing::PrivateBus> privateBus;
    std::unique_ptr<StandInSettingsPortal> portal;
};

TEST_F(WindowFormTest, TheStatusWindowTakesTheDesktopsDarkStyle) {
    // GNOME's dark window colour over most of the status window (about 340 by 400 pixels).
    constexpr std::uint32_t gnomeDarkWindow = 0x353535;
    EXPECT_TRUE(eventually([&] { return pixelsOf(gnomeDarkWindow) > 50'000; }))
        << pixelsOf(gnomeDarkWindow) << " pixels\n"
        << log();
}
#endif

} // namespace
} // namespace lumivale
