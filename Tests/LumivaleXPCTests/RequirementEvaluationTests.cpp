#include "LumivaleXPC/LumivaleCodeRequirement.h"
#include "LumivaleXPC/LumivaleSigningIdentities.h"
#include "LumivaleXPC/LumivaleXPCConstants.h"
#include "Platform/CodeSigning/ExecutableIdentityVerifier.h"
#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>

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

// A long-running program started from a fixture installation, killed when the test ends. It runs
// once posix_spawn returns (it waits for the exec), so /proc/<pid>/exe already names it.
class RunningProgram {
public:
    explicit RunningProgram(const std::filesystem::path& program) {
        std::string path = program.string(), argument = "infinity";
        char* arguments[] = {path.data(), argument.data(), nullptr};
        char* noEnvironment[] = {nullptr};
        if (::posix_spawn(&pid_, path.c_str(), nullptr, nullptr, arguments, noEnvironment) != 0) pid_ = -1;
    }
    ~RunningProgram() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

// An upgrade renames a new file over an installed program while a client started from the old
// one still runs: that client keeps its identity. Everything else that ends up running an unlinked
// or foreign file does not.
TEST(RequirementEvaluation, AClientRunningTheFileAnUpgradeReplacedKeepsItsIdentity) {
    struct Installation {
        std::filesystem::path root;
        std::filesystem::path cli() const { return root / "bin/cli"; }
        std::filesystem::path helper() const { return root / "bin/helper"; }
        // What an upgrade does: write the new version beside the installed file, rename it over.
        void upgrade(const std::filesystem::path& installed) const {
            const auto fresh = installed.string() + ".dpkg-new";
            std::filesystem::copy_file("/bin/sleep", fresh);
            std::filesystem::rename(fresh, installed);
        }
    };
    struct Case {
        const char* name;
        // Prepares the installation and returns the program the client runs.
        std::function<std::filesystem::path(const Installation&)> before;
        std::function<void(const Installation&)> whileRunning;
        bool foreignOwner; // the files belong to someone other than the trusted owner
        bool accepted;
    };
    const auto runInstalledCli = [](const Installation& at) { return at.cli(); };
    const Case cases[] = {
        {"replaced by an upgrade", runInstalledCli, [](const Installation& at) { at.upgrade(at.cli()); }, false, true},
        {"removed by the package manager", runInstalledCli,
         [](const Installation& at) { std::filesystem::remove(at.cli()); }, false, true},
        {"still installed", runInstalledCli, [](const Installation&) {}, false, true},
        {"replaced, but another link to it is kept",
         [](const Installation& at) {
             std::filesystem::create_hard_link(at.cli(), at.root / "kept");
             return at.cli();
         },
         [](const Installation& at) { at.upgrade(at.cli()); }, false, false},
        {"replaced, group-writable",
         [](const Installation& at) {
             std::filesystem::permissions(at.cli(), std::filesystem::perms::group_write,
                                          std::filesystem::perm_options::add);
             return at.cli();
         },
         [](const Installation& at) { at.upgrade(at.cli()); }, false, false},
        {"replaced, made writable by others while running", runInstalledCli,
         [](const Installation& at) {
             std::filesystem::permissions(at.cli(), std::filesystem::perms::others_write,
                                          std::filesystem::perm_options::add);
             at.upgrade(at.cli());
         },
         false, false},
        {"replaced, owned by someone else", runInstalledCli, [](const Installation& at) { at.upgrade(at.cli()); }, true,
         false},
        {"a copy elsewhere, deleted",
         [](const Installation& at) {
             std::filesystem::copy_file(at.cli(), at.root / "cli");
             return at.root / "cli";
         },
         [](const Installation& at) { std::filesystem::remove(at.root / "cli"); }, false, false},
        {"a copy elsewhere",
         [](const Installation& at) {
             std::filesystem::copy_file(at.cli(), at.root / "cli");
             return at.root / "cli";
         },
         [](const Installation&) {}, false, false},
        {"a file named as the deleted installed program",
         [](const Installation& at) {
             const auto named = at.cli().string() + " (deleted)";
             std::filesystem::copy_file(at.cli(), named);
             return std::filesystem::path(named);
         },
         [](const Installation& at) { std::filesystem::remove(at.cli()); }, false, false},
        {"the replaced helper, which is not a client", [](const Installation& at) { return at.helper(); },
         [](const Installation& at) { at.upgrade(at.helper()); }, false, false},
    };
    const std::string requirements[] = {LumivaleCodeRequirement::clientRequirement(true, "ABCDE12345"),
                                        LumivaleCodeRequirement::clientRequirement(false, "ABCDE12345")};
    for (const auto& c : cases) {
        testing::TemporaryFolder folder;
        const Installation installation{folder.path()};
        std::filesystem::create_directories(folder / "bin");
        for (const auto& program : {installation.cli(), installation.helper()}) {
            std::filesystem::copy_file("/bin/sleep", program);
            ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
        }
        codesign::SigningIdentities identities;
        identities.executables = {{LumivaleXPCConstants::cliIdentifier(), installation.cli()},
                                  {LumivaleXPCConstants::helperLabel(), installation.helper()}};
        identities.trustedOwner = c.foreignOwner ? ::geteuid() + 1 : ::geteuid();
        const codesign::ExecutableIdentityVerifier verifier(identities);

        const RunningProgram client(c.before(installation));
        ASSERT_GT(client.pid(), 0) << c.name;
        c.whileRunning(installation);
        for (const auto& requirement : requirements) {
            const auto rejection = verifier.rejection(codesign::PeerCredentials{client.pid(), 0, 0},
                                                      codesign::CodeRequirement::parse(requirement));
            EXPECT_EQ(!rejection, c.accepted) << c.name << ", " << requirement << ": " << rejection.value_or("");
        }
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
