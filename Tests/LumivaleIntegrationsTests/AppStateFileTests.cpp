#include "Support/TemporaryFolder.h"

#include "LumivaleIntegrations/AppStateFile.h"
#include "LumivaleIntegrations/AppStateReportCoding.h"
#include "LumivaleXPC/LumivaleBuildConfig.h"
#include "Platform/ProcessInspection/FakeProcessInspector.h"
#include "Support/TestFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>

namespace lumivale {
namespace {

using testing::readFile;
using testing::TemporaryFolder;

const Date march1{1772399700}; // 2026-03-01T21:15:00Z

AppStateReport fullReport() {
    return AppStateReport{
        .pid = 4711,
        .updatedAt = march1,
        .status = "holding",
        .mode = "timed",
        .holdingSince = march1 - 600,
        .remaining = 1200,
        .holdingLease = true,
        .watchedProcessesRunning = {"make"},
        .hookIntegratedAgents = {"claude", "codex"},
        .agents = {AgentActivity{"claude", "s1", "/home/u/p", AgentState::working, march1, march1 - 60},
                   AgentActivity{"codex", "s2", std::nullopt, AgentState::idle, march1, march1}},
    };
}

TEST(AppStateReport, WritesTheExactFileForm) {
    TemporaryFolder folder;
    const auto file = folder.path() / "support" / "Lumivale" / "state.json";
    AppStateFile::write(fullReport(), file);
    EXPECT_EQ(readFile(file), R"({
  "agents": [
    {
      "agent": "claude",
      "cwd": "/home/u/p",
      "firstSeen": "2026-03-01T21:14:00Z",
      "lastEvent": "2026-03-01T21:15:00Z",
      "sessionID": "s1",
      "state": "working"
    },
    {
      "agent": "codex",
      "firstSeen": "2026-03-01T21:15:00Z",
      "lastEvent": "2026-03-01T21:15:00Z",
      "sessionID": "s2",
      "state": "idle"
    }
  ],
  "holdingLease": true,
  "holdingSince": "2026-03-01T21:05:00Z",
  "hookIntegratedAgents": [
    "claude",
    "codex"
  ],
  "mode": "timed",
  "pid": 4711,
  "remaining": 1200.0,
  "status": "holding",
  "updatedAt": "2026-03-01T21:15:00Z",
  "watchedProcessesRunning": [
    "make"
  ]
})");
    struct stat status {};
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(AppStateFile::read(file), fullReport());
}

TEST(AppStateReport, OmitsAbsentOptionalKeysAndReadsThemBack) {
    const AppStateReport idle{.pid = 7, .updatedAt = march1, .status = "idle"};
    const auto json = toJSON(idle);
    for (const char* key : {"mode", "endReason", "holdingSince", "remaining"}) EXPECT_FALSE(json.contains(key)) << key;
    EXPECT_EQ(appStateReportFromJSON(json), idle);

    auto withNulls = json;
    withNulls["mode"] = nullptr;
    withNulls["remaining"] = nullptr;
    EXPECT_EQ(appStateReportFromJSON(withNulls), idle);
}

TEST(AppStateReport, SameContentIgnoresOnlyTheUpdateTime) {
    auto later = fullReport();
    later.updatedAt = march1 + 5;
    EXPECT_TRUE(fullReport().sameContent(later));
    later.remaining = 1140;
    EXPECT_FALSE(fullReport().sameContent(later));
    auto otherAgent = fullReport();
    otherAgent.agents[1].state = AgentState::working;
    EXPECT_FALSE(fullReport().sameContent(otherAgent));
}

TEST(AppStateFile, ReadRefusesBrokenFiles) {
    TemporaryFolder folder;
    const auto file = folder.path() / "state.json";
    EXPECT_EQ(AppStateFile::read(file), std::nullopt); // missing

    const auto good = toJSON(fullReport());
    std::vector<std::pair<std::string, std::string>> cases = {{"empty", ""}, {"not json", "{"}};
    const auto variant = [&](const std::string& name, auto change) {
        auto json = good;
        change(json);
        cases.emplace_back(name, json.dump());
    };
    variant("fractional seconds", [](json::Value& j) { j["updatedAt"] = "2026-03-01T21:15:00.5Z"; });
    variant("offset date", [](json::Value& j) { j["holdingSince"] = "2026-03-01T21:15:00+01:00"; });
    variant("missing pid", [](json::Value& j) { j.erase("pid"); });
    variant("fractional pid", [](json::Value& j) { j["pid"] = 4711.5; });
    variant("pid beyond 32 bits", [](json::Value& j) { j["pid"] = 4294967296LL; });
    variant("missing agents", [](json::Value& j) { j.erase("agents"); });
    variant("text lease flag", [](json::Value& j) { j["holdingLease"] = "true"; });
    variant("agent without state", [](json::Value& j) { j["agents"][0].erase("state"); });
    variant("top level array", [](json::Value& j) { j = json::Value::array({j}); });
    for (const auto& [name, text] : cases) {
        std::ofstream(file, std::ios::trunc) << text;
        EXPECT_EQ(AppStateFile::read(file), std::nullopt) << name;
    }
}

TEST(AppStateFile, WriteFailuresAndRemovalStaySilent) {
    TemporaryFolder folder;
    std::ofstream(folder.path() / "blocker") << "a file where the folder should be";
    AppStateFile::write(fullReport(), folder.path() / "blocker" / "state.json");
    auto infinite = fullReport();
    infinite.remaining = std::numeric_limits<double>::infinity();
    AppStateFile::write(infinite, folder.path() / "state.json");
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "state.json"));

    AppStateFile::remove(folder.path() / "missing.json");
    AppStateFile::write(fullReport(), folder.path() / "state.json");
    AppStateFile::remove(folder.path() / "state.json");
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "state.json"));
}

TEST(AppStateFile, RecognisesTheApplicationsExecutable) {
    const std::string app = AppStateFile::appExecutableName();
    const struct {
        std::string path;
        bool isApp;
    } cases[] = {
        {"/usr/bin/" + app, true},
        {"/opt/lumivale/bin/" + app, true},
        {"/usr/bin/" + app + " (deleted)", true},
        {"/usr/bin/" + app + "-helper", false},
        {"/usr/bin/x" + app, false},
        {app, false},
        {"/usr/bin/lumivale", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(AppStateFile::isAppExecutablePath(c.path), c.isApp) << c.path;
}

TEST(AppStateFile, TrustsAReportOnlyWhileTheApplicationThatWroteItRuns) {
    TemporaryFolder folder;
    const auto file = folder.path() / "state.json";
    process::FakeProcessInspector processes;
    const auto appPath = "/usr/bin/" + AppStateFile::appExecutableName();
    processes.processes[4711] = {.executablePath = appPath};
    processes.processes[4712] = {.executablePath = "/usr/bin/vim"};
    processes.processes[4713] = {.executablePath = appPath, .otherUser = true};
    const auto isApp = [&](pid_t pid) { return AppStateFile::isAppProcess(pid, processes); };

    const auto withPID = [&](std::int32_t pid) {
        auto report = fullReport();
        report.pid = pid;
        AppStateFile::write(report, file);
        return AppStateFile::runningAppReport(file, isApp, processes);
    };
    EXPECT_EQ(withPID(4711), fullReport());
    EXPECT_EQ(withPID(0), std::nullopt);
    EXPECT_EQ(withPID(-4711), std::nullopt);
    EXPECT_EQ(withPID(4799), std::nullopt); // no such process
    EXPECT_EQ(withPID(4712), std::nullopt); // the pid now belongs to another program
    EXPECT_EQ(withPID(4713), std::nullopt); // alive, but its executable cannot be read

    // Another user's process passes the liveness step; the predicate decides.
    auto report = fullReport();
    report.pid = 4713;
    AppStateFile::write(report, file);
    EXPECT_TRUE(AppStateFile::runningAppReport(
        file, [](pid_t) { return true; }, processes));

    std::filesystem::remove(file);
    EXPECT_EQ(AppStateFile::runningAppReport(
                  file, [](pid_t) { return true; }, processes),
              std::nullopt);
}

TEST(AppStateFile, LiveChecksOfThisProcess) {
    EXPECT_TRUE(AppStateFile::isAlive(::getpid()));
    EXPECT_FALSE(AppStateFile::isAppProcess(::getpid())); // a test program is not the application
    const UserFolders folders{.home = "/home/ann", .configHome = "/home/ann/.config", .dataHome = "/data"};
    EXPECT_EQ(AppStateFile::location(folders), LumivaleBuildConfig::supportDirectory(folders) / "state.json");
}

} // namespace
} // namespace lumivale
