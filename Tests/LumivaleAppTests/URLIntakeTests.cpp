/*
 * Checks how a command URL reaches the running application together with a record of the processes
 * that led to it. The ForwardedURL tests encode a record, post it as a datagram into a folder
 * serving as the channel, and decode it in an observer; malformed records go straight to the
 * decoder. The ParentChain tests lay out small process trees like /proc and walk them from child
 * to parent, then walk the live table once. A post has to be followed by dispatchPending before
 * its result can be checked.
 */
#include "LumivaleApp/URLIntake/ForwardedURL.h"
#include "LumivaleApp/URLIntake/ParentChain.h"

#include "Platform/DistributedNotifications/DatagramNotificationCenter.h"
#include "Platform/DistributedNotifications/DatagramPoster.h"
#include "Platform/DistributedNotifications/Notification.h"
#include "Platform/ProcessInspection/ProcFSInspector.h"
#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

namespace lumivale::app {
namespace {

using notifications::Notification;

// The chain runs from child to parent, so start times fall: 900, 880, 20. The last entry has no
// executable path, which makes the round trip cover an absent path as well.
const ForwardedURL fromTerminal{"lumivale://timer?minutes=5",
                                {{4242, 900, "lumivale-app", "/usr/bin/lumivale-app"},
                                 {4241, 880, "xdg-open", "/usr/bin/dash"},
                                 {17, 20, "bash", std::nullopt}},
                                std::nullopt};

TEST(ForwardedURL, TravelsOverTheChannelAndComesBackWholeWithItsSender) {
    testing::TemporaryFolder folder;
    notifications::DatagramNotificationCenter center(folder / "channel");
    std::vector<ForwardedURL> received;
    const auto observation = center.addObserver(openURLNotificationName(), [&](const Notification& n) {
        // A record that fails to decode adds nothing, so the size check below catches a refused
        // record as well as a lost one.
        if (auto forwarded = decodeForwardedURL(n)) received.push_back(*forwarded);
    });
    notifications::DatagramPoster poster(folder / "channel");
    EXPECT_EQ(poster.post(encodeForwardedURL(fromTerminal)), notifications::PostOutcome::delivered);
    center.dispatchPending();
    ASSERT_EQ(received.size(), 1u);
    auto expected = fromTerminal;
    // One process both posts and receives here, so the sender is the test itself.
    expected.senderPID = ::getpid(); // from the kernel, not from the record
    EXPECT_EQ(received[0], expected);
}

TEST(ForwardedURL, WithNoRunningInstanceThereIsNoReceiver) {
    testing::TemporaryFolder folder;
    notifications::DatagramPoster poster(folder / "channel");
    // No center was made on this folder, and the poster has to report that instead of claiming
    // delivery.
    EXPECT_EQ(poster.post(encodeForwardedURL({"lumivale://on", {}, std::nullopt})),
              notifications::PostOutcome::noReceiver);
}

TEST(ForwardedURL, RefusesWhatIsNotACommandURLOrAPlausibleRecord) {
    const auto name = openURLNotificationName();
    // Takes JSON values, not integers, so that a case can put text where a number belongs.
    const auto process = [](json::Value pid, json::Value start, json::Value processName) {
        return json::Value{{"pid", pid}, {"start", start}, {"name", processName}};
    };
    // The URL is a good one, so a refusal can only come from the chain.
    const auto chainOf = [](std::vector<json::Value> processes) {
        json::Value chain = json::Value::array();
        for (auto& p : processes) chain.push_back(std::move(p));
        return json::Value{{"url", "lumivale://on"}, {"chain", chain}};
    };
    auto withPath = process(5, 1, "x");
    withPath["exe"] = std::string(RecordedProcess::maxPathBytes + 1, 'p');
    // Each row breaks one rule. The huge PID, 2^40, fits a 64-bit JSON number but not a 32-bit
    // PID, where cutting it would leave 0. In the loop the start times 2, 1, 1 never rise towards
    // the parent, so only the repeated PID 5 is wrong.
    const struct {
        const char* what;
        json::Value info;
    } refused[] = {
        {"other scheme", {{"url", "https://example.org"}}},
        {"url not text", {{"url", 7}}},
        {"too long", {{"url", "lumivale://on?" + std::string(300, 'a')}}},
        {"chain not a list", {{"url", "lumivale://on"}, {"chain", 5}}},
        {"not a record", chainOf({5})},
        {"pid 0", chainOf({process(0, 1, "x")})},
        {"negative pid", chainOf({process(-3, 1, "x")})},
        {"huge pid", chainOf({process(std::int64_t(1) << 40, 1, "x")})},
        {"text pid", chainOf({process("12", 1, "x")})},
        {"negative start", chainOf({process(5, -1, "x")})},
        {"no start", chainOf({json::Value{{"pid", 5}, {"name", "x"}}})},
        {"name not text", chainOf({process(5, 1, 3)})},
        {"long name", chainOf({process(5, 1, std::string(RecordedProcess::maxNameBytes + 1, 'n'))})},
        {"long path", chainOf({withPath})},
        {"a loop", chainOf({process(5, 2, "x"), process(6, 1, "y"), process(5, 1, "x")})},
    };
    for (const auto& c : refused) EXPECT_FALSE(decodeForwardedURL(Notification{name, c.info})) << c.what;
    std::vector<json::Value> many;
    // 34 distinct, plausible entries: one more than the 33 that the chain tests pass as their
    // limit.
    for (int i = 0; i < 34; ++i) many.push_back(process(100 + i, 1, "x"));
    EXPECT_FALSE(decodeForwardedURL(Notification{name, chainOf(many)}));
    EXPECT_FALSE(decodeForwardedURL(Notification{"other", chainOf({})}));
    // An older forwarder sends no chain: the URL stands, its sender unknown.
    const auto older = decodeForwardedURL(Notification{name, json::Value{{"url", "lumivale://on"}, {"parents", {2}}}});
    ASSERT_TRUE(older);
    EXPECT_TRUE(older->chain.empty());
}

// Follows the field order of /proc/PID/stat: the parent is field 4 and the start time field 22.
// The name stands unescaped between parentheses, as the kernel writes it, so it may itself contain
// spaces and parentheses.
void writeStat(const std::filesystem::path& proc, int pid, const std::string& comm, int parent,
               std::uint64_t startTime) {
    std::filesystem::create_directories(proc / std::to_string(pid));
    std::ofstream(proc / std::to_string(pid) / "stat")
        << pid << " (" << comm << ") S " << parent << " 1 1 0 -1 4194304 0 0 0 0 0 0 0 0 20 0 1 0 " << startTime
        << " 0 0\n";
    std::ofstream(proc / std::to_string(pid) / "comm") << comm << "\n";
}

TEST(ParentChain, RecordsEachProcessUpToInitAndStopsAtWhatCannotBeItsParent) {
    testing::TemporaryFolder proc;
    writeStat(proc.path(), 500, "lumivale-app", 400, 90);
    // Cutting at the first ')' would read parent 1 and lose process 300; the real fields begin
    // after the last one.
    writeStat(proc.path(), 400, "sh) S 1 (x", 300, 80); // a name that looks like more fields
    std::filesystem::create_symlink("/usr/bin/dash", proc.path() / "400" / "exe");
    writeStat(proc.path(), 300, "firefox-esr", 1, 80);
    writeStat(proc.path(), 1, "systemd", 0, 1);
    const process::ProcFSInspector processes(proc.path());
    // Init is in the tree but not in the record. Processes 400 and 300 share start time 80, so a
    // parent as old as its child is accepted.
    EXPECT_EQ(recordChain(500, 33, processes), (std::vector<RecordedProcess>{{500, 90, "lumivale-app", std::nullopt},
                                                                             {400, 80, "sh) S 1 (x", "/usr/bin/dash"},
                                                                             {300, 80, "firefox-esr", std::nullopt}}));
    // The limit counts the starting process: 500 and 400.
    EXPECT_EQ(recordChain(500, 2, processes).size(), 2u);

    // A "parent" that started after its child holds an ID reused since the real parent exited.
    writeStat(proc.path(), 600, "forwarder", 601, 50);
    writeStat(proc.path(), 601, "newcomer", 1, 70);
    EXPECT_EQ(recordChain(600, 33, processes).size(), 1u);
    // A corrupt tree with a loop; a parent that has vanished.
    writeStat(proc.path(), 700, "a", 701, 50);
    // Equal start times let both steps pass the age check, so the repeated PID has to end the walk
    // before the limit of 33 does.
    writeStat(proc.path(), 701, "b", 700, 50);
    EXPECT_EQ(recordChain(700, 33, processes).size(), 2u);
    writeStat(proc.path(), 800, "c", 801, 50);
    EXPECT_EQ(recordChain(800, 33, processes).size(), 1u);
    // A name longer than a record holds is left out, not cut.
    writeStat(proc.path(), 900, std::string(RecordedProcess::maxNameBytes + 1, 'n'), 1, 50);
    EXPECT_EQ(recordChain(900, 33, processes).front().name, "");
}

TEST(ParentChain, ReadsTheLiveProcessTable) {
    const auto chain = recordChain(::getpid(), 33, process::ProcFSInspector());
    // Stops the test here if the walk was too short, as chain[1] is read below. The parent must
    // not be PID 1, where the walk ends.
    ASSERT_GE(chain.size(), 2u);
    EXPECT_EQ(chain[0].pid, ::getpid());
    EXPECT_EQ(chain[1].pid, ::getppid());
    EXPECT_EQ(chain[0].executablePath, process::ProcFSInspector().executablePath(::getpid()));
}

} // namespace
} // namespace lumivale::app
