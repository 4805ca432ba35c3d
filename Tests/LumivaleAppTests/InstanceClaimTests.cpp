/*
 * Checks how a start of the program finds out whether it is the application or hands its URL to
 * the one already running. The arguments are parsed first, and InstanceClaim::claim then takes the
 * channel in a folder or forwards through it. The running application gets what was forwarded as
 * notifications when it dispatches them. One test process plays both sides, so the process ids of
 * sender and receiver are the same here.
 */
#include "LumivaleApp/Shell/LaunchArguments.h"
#include "LumivaleApp/URLIntake/ForwardedURL.h"
#include "LumivaleApp/URLIntake/InstanceClaim.h"

#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace lumivale::app {
namespace {

using notifications::Notification;

TEST(LaunchArguments, TakesTheFirstLumivaleURLAndMatchesOptionsExactly) {
    // The scheme matches in any case, and the URL is kept as it was written. The last argument
    // extends an option by one letter, so that a match by prefix would be noticed.
    const char* argv[] = {"/usr/bin/lumivale-app", "-LumivaleShowHistory", "LUMIVALE://timer?minutes=5",
                          "lumivale://off", "-LumivaleShowSettingsX"};
    const auto arguments = LaunchArguments::parse(5, argv);
    EXPECT_EQ(arguments.url, "LUMIVALE://timer?minutes=5");
    EXPECT_TRUE(arguments.has(showHistoryOption));
    EXPECT_FALSE(arguments.has(showSettingsOption));
    const char* plain[] = {"lumivale://on"}; // the program path never counts as a URL
    EXPECT_FALSE(LaunchArguments::parse(1, plain).url);
}

TEST(InstanceClaim, TheFirstStartBecomesTheApplicationAndLaterStartsHandTheirURLOver) {
    testing::TemporaryFolder folder;
    const auto channel = folder / "channel";
    const char* first[] = {"lumivale-app"};
    // The result has to stay alive: it owns the channel, and as long as it does, later claims on
    // the same folder are forwarded.
    auto application = InstanceClaim::claim(LaunchArguments::parse(1, first), channel, ::getpid());
    ASSERT_EQ(application.outcome, InstanceClaim::Outcome::application);
    ASSERT_TRUE(application.channel);

    std::vector<ForwardedURL> urls;
    int activations = 0;
    const auto urlObservation = application.channel->addObserver(openURLNotificationName(), [&](const Notification& n) {
        // A notification that does not decode adds nothing, so the count of URLs below also proves
        // that decoding worked.
        if (auto forwarded = decodeForwardedURL(n)) urls.push_back(*forwarded);
    });
    const auto activateObservation =
        application.channel->addObserver(activateNotificationName(), [&](const Notification&) { ++activations; });

    const char* withURL[] = {"lumivale-app", "lumivale://timer?minutes=5"};
    EXPECT_EQ(InstanceClaim::claim(LaunchArguments::parse(2, withURL), channel, ::getpid()).outcome,
              InstanceClaim::Outcome::forwarded);
    EXPECT_EQ(InstanceClaim::claim(LaunchArguments::parse(1, first), channel, ::getpid()).outcome,
              InstanceClaim::Outcome::forwarded);
    // The observers have run once this returns, so what they collected is read only after it.
    application.channel->dispatchPending();
    ASSERT_EQ(urls.size(), 1u);
    EXPECT_EQ(urls[0].url, "lumivale://timer?minutes=5");
    // The forwarder's own ancestry, and the forwarder as the kernel names it.
    ASSERT_GE(urls[0].chain.size(), 2u);
    // The chain begins with the process whose id was given to claim and goes on to its parent.
    EXPECT_EQ(urls[0].chain[0].pid, ::getpid());
    EXPECT_EQ(urls[0].chain[1].pid, ::getppid());
    EXPECT_EQ(urls[0].senderPID, ::getpid());
    // The one activation comes from the start without a URL; a start with a URL sends its URL and
    // no activation besides.
    EXPECT_EQ(activations, 1);

    application.channel.reset(); // the application quits: the next start takes over
    auto next = InstanceClaim::claim(LaunchArguments::parse(2, withURL), channel, ::getpid());
    EXPECT_EQ(next.outcome, InstanceClaim::Outcome::application);
    EXPECT_TRUE(next.channel);
    // It handles its own URL, with the ancestry recorded before it took the channel.
    ASSERT_TRUE(next.url);
    EXPECT_EQ(next.url->url, "lumivale://timer?minutes=5");
    EXPECT_EQ(next.url->chain.at(1).pid, ::getppid());
}

TEST(InstanceClaim, AChannelFolderOpenedToOthersWhileAnInstanceRunsIsClosedAndStartsStillHandOver) {
    testing::TemporaryFolder folder;
    const auto channel = folder / "channel";
    const char* first[] = {"lumivale-app"};
    auto application = InstanceClaim::claim(LaunchArguments::parse(1, first), channel, ::getpid());
    ASSERT_TRUE(application.channel);
    int urls = 0;
    const auto observation =
        application.channel->addObserver(openURLNotificationName(), [&](const Notification&) { ++urls; });

    ASSERT_EQ(::chmod(channel.c_str(), 0755), 0); // by hand or by a tool, while the instance runs
    const char* withURL[] = {"lumivale-app", "lumivale://toggle"};
    // Several starts in a row, so that handing over is checked both for the start that meets the
    // opened folder and for those after it.
    for (int start = 0; start < 3; ++start) {
        const auto claim = InstanceClaim::claim(LaunchArguments::parse(2, withURL), channel, ::getpid());
        EXPECT_EQ(claim.outcome, InstanceClaim::Outcome::forwarded) << claim.problem;
        // A start that forwarded holds no channel, so it cannot act as a second application.
        EXPECT_FALSE(claim.channel);
    }
    application.channel->dispatchPending();
    EXPECT_EQ(urls, 3);
    struct stat status {};
    ASSERT_EQ(::stat(channel.c_str(), &status), 0);
    // The mask leaves the permission bits, as st_mode also holds the file type. Only the owner's
    // access may remain.
    EXPECT_EQ(status.st_mode & 0777, 0700u);
}

TEST(InstanceClaim, AChannelFolderThatCannotBeMadePrivateStopsTheStartWithTheReason) {
    testing::TemporaryFolder folder;
    std::filesystem::create_directory(folder / "elsewhere");
    // The target is private in itself, so the symbolic link standing in the folder's place is what
    // makes the claim fail.
    ASSERT_EQ(::chmod((folder / "elsewhere").c_str(), 0700), 0);
    std::filesystem::create_directory_symlink(folder / "elsewhere", folder / "channel");
    const char* withURL[] = {"lumivale-app", "lumivale://on"};
    const char* plain[] = {"lumivale-app"};
    // The claim fails with a URL and without one alike: neither start may go on as the
    // application.
    for (const auto& arguments : {LaunchArguments::parse(2, withURL), LaunchArguments::parse(1, plain)}) {
        const auto claim = InstanceClaim::claim(arguments, folder / "channel", ::getpid());
        EXPECT_EQ(claim.outcome, InstanceClaim::Outcome::failed);
        EXPECT_FALSE(claim.channel);
        // The reason names the path that was asked for, not the one the link leads to.
        EXPECT_NE(claim.problem.find((folder / "channel").string()), std::string::npos) << claim.problem;
    }
}

TEST(InstanceClaim, WithoutARuntimeFolderTheApplicationRunsWithoutTheChannel) {
    const char* argv[] = {"lumivale-app"};
    const auto claim = InstanceClaim::claim(LaunchArguments::parse(1, argv), std::nullopt, ::getpid());
    EXPECT_EQ(claim.outcome, InstanceClaim::Outcome::application);
    EXPECT_FALSE(claim.channel);
    // A problem can be reported although the start succeeds, so the outcome, not an empty problem,
    // tells whether a claim failed.
    EXPECT_FALSE(claim.problem.empty());
}

} // namespace
} // namespace lumivale::app
