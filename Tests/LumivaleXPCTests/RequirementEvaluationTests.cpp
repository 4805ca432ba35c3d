#include "LumivaleXPC/LumivaleCodeRequirement.h"
#include "LumivaleXPC/LumivaleSigningIdentities.h"
#include "LumivaleXPC/LumivaleXPCConstants.h"
#include "Platform/CodeSigning/ExecutableIdentityVerifier.h"
#include "Platform/CodeSigning/ReplacementOrder.h"
#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <variant>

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
    const codesign::ExecutableIdentityVerifier verifier(identities, {.procRoot = folder / "proc"});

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
    // `program` run in a mount namespace of its own, with `mounted` mounted over its path there (in
    // a user namespace of its own too unless this is root), or the step the kernel refused.
    struct Refusal {
        std::string step;
        int error;
        bool namespaceRefused; // the kernel lets no one here make the namespace and mount in it
    };
    static std::variant<std::unique_ptr<RunningProgram>, Refusal> mountedOver(const std::filesystem::path& program,
                                                                              const std::filesystem::path& mounted) {
        int report[2];
        if (::pipe2(report, O_CLOEXEC) != 0) return Refusal{"pipe", errno, false};
        std::string path = program.string(), argument = "infinity";
        char* arguments[] = {path.data(), argument.data(), nullptr};
        char* noEnvironment[] = {nullptr};
        const int namespaces = CLONE_NEWNS | (::geteuid() == 0 ? 0 : CLONE_NEWUSER);
        const pid_t pid = ::fork();
        if (pid == 0) {
            // Only system calls from here on; the step that fails and its errno go to the pipe,
            // which the exec closes.
            ::close(report[0]);
            const auto fail = [&](int step) {
                const int failure[2] = {step, errno};
                [[maybe_unused]] const auto written = ::write(report[1], failure, sizeof failure);
                ::_exit(127);
            };
            if (::unshare(namespaces) != 0) fail(0);
            if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) fail(1);
            if (::mount(mounted.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) != 0) fail(2);
            ::execve(path.c_str(), arguments, noEnvironment);
            fail(3);
        }
        const int forkError = errno;
        ::close(report[1]);
        int failure[2] = {0, 0};
        const auto count = pid < 0 ? 0 : ::read(report[0], failure, sizeof failure);
        ::close(report[0]);
        if (pid < 0) return Refusal{"fork", forkError, false};
        auto running = std::unique_ptr<RunningProgram>(new RunningProgram(pid));
        if (count == 0) return running;
        const char* steps[] = {"unshare", "make / private", "mount", "exec"};
        const int step = std::clamp(failure[0], 0, 3);
        return Refusal{steps[step], failure[1], step < 3};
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
    explicit RunningProgram(pid_t pid) : pid_(pid) {}
    pid_t pid_ = -1;
};

// A fixture installation of the command-line tool and the helper, both copies of sleep(1).
struct Installation {
    explicit Installation(const std::filesystem::path& at) : root(at) {
        std::filesystem::create_directories(root / "bin");
        for (const auto& program : {cli(), helper()}) {
            std::filesystem::copy_file("/bin/sleep", program);
            std::filesystem::permissions(program, std::filesystem::perms(0755));
        }
    }
    std::filesystem::path root;
    std::filesystem::path cli() const { return root / "bin/cli"; }
    std::filesystem::path helper() const { return root / "bin/helper"; }
    // What an upgrade does: write the new version beside the installed file, rename it over.
    static void upgrade(const std::filesystem::path& installed) {
        const auto fresh = installed.string() + ".dpkg-new";
        std::filesystem::copy_file("/bin/sleep", fresh);
        std::filesystem::permissions(fresh, std::filesystem::perms(0755));
        std::filesystem::rename(fresh, installed);
    }
    codesign::SigningIdentities identities(uid_t trustedOwner = ::geteuid()) const {
        codesign::SigningIdentities table;
        table.executables = {{LumivaleXPCConstants::cliIdentifier(), cli()},
                             {LumivaleXPCConstants::helperLabel(), helper()}};
        table.trustedOwner = trustedOwner;
        return table;
    }
};

// The installation belongs to this program's mount namespace. A test's upgrade follows the start
// of its client within the same clock tick, which no real one does: with `startedEarlier` the
// clients count as started a second before they were.
codesign::ExecutableIdentityVerifier::Host hostOfThisProgram(bool startedEarlier) {
    codesign::ExecutableIdentityVerifier::Host host{.installationProcess = ::getpid()};
    if (startedEarlier)
        host.bootedAt = [] {
            timespec booted = codesign::bootTimeOnWallClock();
            booted.tv_sec -= 1;
            return booted;
        };
    return host;
}

const std::string clientRequirements[] = {LumivaleCodeRequirement::clientRequirement(true, "ABCDE12345"),
                                          LumivaleCodeRequirement::clientRequirement(false, "ABCDE12345")};

// An upgrade renames a new file over an installed program while a client started from the old
// one still runs: that client keeps its identity. Everything else that ends up running an unlinked
// or foreign file does not.
TEST(RequirementEvaluation, AClientRunningTheFileAnUpgradeReplacedKeepsItsIdentity) {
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
        {"replaced by install(1), which removes the file and writes a new one", runInstalledCli,
         [](const Installation& at) {
             std::string install = "/usr/bin/install", mode = "-m", octal = "0755", source = "/bin/sleep",
                         target = at.cli().string();
             char* arguments[] = {install.data(), mode.data(), octal.data(), source.data(), target.data(), nullptr};
             char* noEnvironment[] = {nullptr};
             pid_t pid = -1;
             int status = -1;
             ASSERT_EQ(::posix_spawn(&pid, install.c_str(), nullptr, nullptr, arguments, noEnvironment), 0);
             ASSERT_EQ(::waitpid(pid, &status, 0), pid);
             ASSERT_EQ(status, 0);
         },
         false, true},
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
    for (const auto& c : cases) {
        testing::TemporaryFolder folder;
        const Installation installation(folder.path());
        const codesign::ExecutableIdentityVerifier verifier(
            installation.identities(c.foreignOwner ? ::geteuid() + 1 : ::geteuid()), hostOfThisProgram(true));

        const RunningProgram client(c.before(installation));
        ASSERT_GT(client.pid(), 0) << c.name;
        c.whileRunning(installation);
        for (const auto& requirement : clientRequirements) {
            const auto rejection = verifier.rejection(codesign::PeerCredentials{client.pid(), 0, 0},
                                                      codesign::CodeRequirement::parse(requirement));
            EXPECT_EQ(!rejection, c.accepted) << c.name << ", " << requirement << ": " << rejection.value_or("");
        }
    }
}

// After an upgrade, the old program is still reachable through /proc/<pid>/exe of a process that
// runs it (or a descriptor kept open); a process started from there is not one the upgrade left
// running.
TEST(RequirementEvaluation, AProgramStartedFromTheReplacedFileAfterTheUpgradeIsRefused) {
    testing::TemporaryFolder folder;
    const Installation installation(folder.path());
    const RunningProgram client(installation.cli());
    ASSERT_GT(client.pid(), 0);
    Installation::upgrade(installation.cli());
    const RunningProgram startedAnew("/proc/" + std::to_string(client.pid()) + "/exe");
    ASSERT_GT(startedAnew.pid(), 0);
    ASSERT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(startedAnew.pid()) + "/exe"),
              installation.cli().string() + " (deleted)");

    const codesign::ExecutableIdentityVerifier verifier(installation.identities(), hostOfThisProgram(false));
    for (const auto& requirement : clientRequirements) {
        const auto rejection = verifier.rejection(codesign::PeerCredentials{startedAnew.pid(), 0, 0},
                                                  codesign::CodeRequirement::parse(requirement));
        ASSERT_TRUE(rejection) << requirement;
        EXPECT_NE(rejection->find("started after " + installation.cli().string() + " was replaced"), std::string::npos)
            << *rejection;
    }
}

// Anyone may make a mount namespace of their own and mount another program of the trusted owner
// over the installed path there; once an upgrade of that program replaces it, the kernel names what
// the process runs exactly as it names an installed client the upgrade replaced.
TEST(RequirementEvaluation, AProgramMountedOverTheInstalledPathInAnotherMountNamespaceIsRefused) {
    testing::TemporaryFolder folder;
    const Installation installation(folder.path());
    const auto interpreter = folder / "interpreter";
    std::filesystem::copy_file("/bin/sleep", interpreter);
    std::filesystem::permissions(interpreter, std::filesystem::perms(0755));
    auto started = RunningProgram::mountedOver(installation.cli(), interpreter);
    if (const auto* refusal = std::get_if<RunningProgram::Refusal>(&started)) {
        if (refusal->namespaceRefused)
            GTEST_SKIP() << "the kernel refused a mount namespace of our own (" << refusal->step << ": "
                         << std::strerror(refusal->error) << ")";
        FAIL() << refusal->step << ": " << std::strerror(refusal->error);
    }
    const auto& inOwnNamespace = *std::get<std::unique_ptr<RunningProgram>>(started);
    Installation::upgrade(interpreter);
    const auto exe = "/proc/" + std::to_string(inOwnNamespace.pid()) + "/exe";
    ASSERT_EQ(std::filesystem::read_symlink(exe), installation.cli().string() + " (deleted)");

    const codesign::ExecutableIdentityVerifier verifier(installation.identities(), hostOfThisProgram(true));
    for (const auto& requirement : clientRequirements) {
        const auto rejection = verifier.rejection(codesign::PeerCredentials{inOwnNamespace.pid(), 0, 0},
                                                  codesign::CodeRequirement::parse(requirement));
        ASSERT_TRUE(rejection) << requirement;
        EXPECT_NE(rejection->find("another mount namespace"), std::string::npos) << *rejection;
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
