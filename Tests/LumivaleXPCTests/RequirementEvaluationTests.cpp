#include "LumivaleXPC/LumivaleCodeRequirement.h"
#include "LumivaleXPC/LumivaleSigningIdentities.h"
#include "LumivaleXPC/LumivaleXPCConstants.h"
#include "Platform/CodeSigning/ExecutableIdentityVerifier.h"
#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

namespace lumivale {
namespace {

TEST(RequirementEvaluation, EachEndAcceptsOnlyItsPeers) {
    // A fixture installation: the three signed programs, one loosely written copy of the app, and a
    // process running each.
    testing::TemporaryFolder folder;
    std::filesystem::create_directories(folder / "bin");
    const std::pair<const char*, mode_t> programs[] = {
        {"app", 0755}, {"cli", 0755}, {"helper", 0755}, {"looseApp", 0775}};
    pid_t pid = 100;
    for (const auto& [name, mode] : programs) {
        std::ofstream(folder / "bin" / name) << name;
        ASSERT_EQ(::chmod((folder / "bin" / name).c_str(), mode), 0);
        std::filesystem::create_directories(folder / "proc" / std::to_string(pid));
        std::filesystem::create_symlink(folder / "bin" / name, folder / "proc" / std::to_string(pid++) / "exe");
    }
    constexpr pid_t app = 100, cli = 101, helper = 102, looseApp = 103;
    codesign::SigningIdentities identities;
    identities.executables = {{LumivaleXPCConstants::appBundleID(), folder / "bin/app"},
                              {LumivaleXPCConstants::cliIdentifier(), folder / "bin/cli"},
                              {LumivaleXPCConstants::helperLabel(), folder / "bin/helper"}};
    identities.trustedOwner = ::geteuid();
    const codesign::ExecutableIdentityVerifier verifier(identities, folder / "proc");

    struct Case {
        std::string requirement;
        pid_t peer;
        bool accepted;
    };
    const std::string clients = LumivaleCodeRequirement::clientRequirement(false, "ABCDE12345");
    const std::string helperOnly = LumivaleCodeRequirement::helperRequirement(false, "ABCDE12345");
    const std::string otherTeam = LumivaleCodeRequirement::clientRequirement(false, "ZZZZZ99999");
    const Case cases[] = {
        {clients, app, true},
        {clients, cli, true},
        {clients, helper, false},
        {clients, looseApp, false},
        {helperOnly, helper, true},
        {helperOnly, app, false},
        {otherTeam, app, true}, // the anchor stands for the team: no executable carries one
        {LumivaleCodeRequirement::clientRequirement(true, "ABCDE12345"), cli, true},
    };
    for (const auto& c : cases) {
        const bool accepted = !verifier.rejection(codesign::PeerCredentials{c.peer, 0, 0},
                                                  codesign::CodeRequirement::parse(c.requirement));
        EXPECT_EQ(accepted, c.accepted) << c.requirement << " for pid " << c.peer;
    }
}

TEST(RequirementEvaluation, TheInstalledTableNamesAllThreePrograms) {
    const auto installed = LumivaleSigningIdentities::installed();
    EXPECT_EQ(installed.trustedOwner, 0u);
    for (const auto& identifier : {LumivaleXPCConstants::appBundleID(), LumivaleXPCConstants::cliIdentifier(),
                                   LumivaleXPCConstants::helperLabel()}) {
        ASSERT_TRUE(installed.executables.count(identifier)) << identifier;
        EXPECT_TRUE(installed.executables.at(identifier).is_absolute()) << identifier;
    }
}

} // namespace
} // namespace lumivale
