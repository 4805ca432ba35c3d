#include "LumivaleApp/URLIntake/ForwardedURL.h"
#include "LumivaleApp/URLIntake/ParentChain.h"

#include "Platform/DistributedNotifications/DatagramNotificationCenter.h"
#include "Platform/DistributedNotifications/DatagramPoster.h"
#include "Platform/ProcessInspection/ProcFSInspector.h"
#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

namespace lumivale::app {
namespace {

using notifications::Notification;

TEST(ForwardedURL, TravelsOverTheChannelAndComesBackWhole) {
    testing::TemporaryFolder folder;
    notifications::DatagramNotificationCenter center(folder / "channel");
    std::vector<ForwardedURL> received;
    center.addObserver(openURLNotificationName(), [&](const Notification& n) {
        if (auto forwarded = decodeForwardedURL(n)) received.push_back(*forwarded);
    });
    notifications::DatagramPoster poster(folder / "channel");
    const ForwardedURL sent{"lumivale://timer?minutes=5", {4242, 17, 1}};
    EXPECT_EQ(poster.post(encodeForwardedURL(sent)), notifications::PostOutcome::delivered);
    center.dispatchPending();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], sent);
}

TEST(ForwardedURL, WithNoRunningInstanceThereIsNoReceiver) {
    testing::TemporaryFolder folder;
    notifications::DatagramPoster poster(folder / "channel");
    EXPECT_EQ(poster.post(encodeForwardedURL({"lumivale://on", {}})), notifications::PostOutcome::noReceiver);
}

TEST(ForwardedURL, RefusesWhatIsNotACommandURLOrAPlausibleAncestry) {
    const auto name = openURLNotificationName();
    const struct {
        const char* what;
        json::Value info;
    } refused[] = {
        {"other scheme", {{"url", "https://example.org"}, {"parents", json::Value::array()}}},
        {"no parents", {{"url", "lumivale://on"}}},
        {"parents not a list", {{"url", "lumivale://on"}, {"parents", 5}}},
        {"pid 0", {{"url", "lumivale://on"}, {"parents", {0}}}},
        {"negative pid", {{"url", "lumivale://on"}, {"parents", {-3}}}},
        {"huge pid", {{"url", "lumivale://on"}, {"parents", {std::int64_t(1) << 40}}}},
        {"text pid", {{"url", "lumivale://on"}, {"parents", {"12"}}}},
        {"url not text", {{"url", 7}, {"parents", json::Value::array()}}},
        {"too long", {{"url", "lumivale://on?" + std::string(300, 'a')}, {"parents", json::Value::array()}}},
    };
    for (const auto& c : refused) EXPECT_FALSE(decodeForwardedURL(Notification{name, c.info})) << c.what;
    json::Value many = json::Value::array();
    for (int i = 0; i < 33; ++i) many.push_back(100 + i);
    EXPECT_FALSE(decodeForwardedURL(Notification{name, json::Value{{"url", "lumivale://on"}, {"parents", many}}}));
    EXPECT_FALSE(decodeForwardedURL(Notification{"other", json::Value{{"url", "lumivale://on"}, {"parents", {2}}}}));
}

void writeStat(const std::filesystem::path& proc, int pid, const std::string& comm, int parent) {
    std::filesystem::create_directories(proc / std::to_string(pid));
    std::ofstream(proc / std::to_string(pid) / "stat") << pid << " (" << comm << ") S " << parent << " 1 1 0 -1\n";
}

TEST(ParentChain, WalksUpToInitAndSurvivesOddNamesLoopsAndGaps) {
    testing::TemporaryFolder proc;
    writeStat(proc.path(), 500, "lumivale-app", 400);
    writeStat(proc.path(), 400, "sh) S 1 (x", 300); // a name that looks like more fields
    writeStat(proc.path(), 300, "firefox-esr", 1);
    const process::ProcFSInspector processes(proc.path());
    EXPECT_EQ(parentChain(500, 32, processes), (std::vector<pid_t>{400, 300, 1}));
    EXPECT_EQ(parentChain(500, 2, processes), (std::vector<pid_t>{400, 300}));
    writeStat(proc.path(), 700, "a", 701);
    writeStat(proc.path(), 701, "b", 700); // a corrupt tree with a loop
    EXPECT_EQ(parentChain(700, 32, processes), (std::vector<pid_t>{701}));
    writeStat(proc.path(), 800, "c", 801); // 801 has vanished
    EXPECT_EQ(parentChain(800, 32, processes), (std::vector<pid_t>{801}));
}

TEST(ParentChain, ReadsTheLiveProcessTable) {
    const auto chain = parentChain(::getpid(), 32, process::ProcFSInspector());
    ASSERT_FALSE(chain.empty());
    EXPECT_EQ(chain.front(), ::getppid());
}

} // namespace
} // namespace lumivale::app
