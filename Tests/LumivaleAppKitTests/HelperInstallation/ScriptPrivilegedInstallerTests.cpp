#include "LumivaleAppKit/HelperInstallation/ScriptPrivilegedInstaller.h"

#include "LumivaleAppKit/Migration/LegacyMigration.h"
#include "LumivaleController/Testing/EnglishText.h"
#include "LumivaleIntegrations/LegacyRalo.h"
#include "Platform/Timers/ManualTimerService.h"
#include "Support/TemporaryFolder.h"

#include "Support/ChildRunToEnd.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <set>

namespace lumivale {
namespace {
namespace fs = std::filesystem;
using Outcome = PrivilegedRunOutcome;

TEST(ScriptPrivilegedInstaller, SudoOutcomes) {
    const std::string marker(ScriptPrivilegedInstaller::marker);
    const struct {
        int status;
        std::string output;
        std::optional<Outcome> expected;
    } cases[] = {
        {1, "Sorry, try again.\n", std::nullopt},
        {0, marker + "\ninstalled\r\r\n", Outcome::succeeded("installed")},
        {0, "prefix" + marker + "done", Outcome::succeeded("done")},
        {1, marker + "\nstep one\nerror: unit failed\nstep three\n",
         Outcome::failed("error: unit failed", "step one\nerror: unit failed\nstep three")},
        {1, marker + "\nfirst\n  last  \n", Outcome::failed("last", "first\n  last")},
        {7, marker + "\n", Outcome::failed(doubles::englishText().format("setup.error.exitCode", 7), "")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScriptPrivilegedInstaller::sudoOutcome(c.status, c.output, doubles::englishText()), c.expected)
            << c.output;
}

TEST(ScriptPrivilegedInstaller, DialogOutcomes) {
    const std::string marker = std::string(ScriptPrivilegedInstaller::marker) + "\n";
    const std::string cannotRun = "lumivale: 1: exec: /home/u/build/install-dev-helper.sh: Permission denied";
    const struct {
        int status;
        std::string stdoutText;
        std::string stderrText;
        Outcome expected;
    } cases[] = {
        {0, marker + " done\r\n", "ignored", Outcome::succeeded("done")},
        {0, " done\r\n", "", Outcome::succeeded("done")},
        // Dismissed before root ran anything.
        {126, "", "Error executing command as another user: Request dismissed", Outcome::cancelled()},
        // The same status from the shell that root ran: it could not run the script.
        {126, marker + cannotRun + "\n", "", Outcome::failed(cannotRun, cannotRun)},
        // polkit refused: pkexec's reason comes first, its closing remark last.
        {127, "", "Error executing command as another user: Not authorized\n\nThis incident has been reported.\n",
         Outcome::failed(
             "Error executing command as another user: Not authorized",
             "Error executing command as another user: Not authorized\n\nThis incident has been reported.")},
        {3, marker + "copying\nerror: no space\n", "", Outcome::failed("error: no space", "copying\nerror: no space")},
        {3, marker, "", Outcome::failed(doubles::englishText().format("setup.error.exitCode", 3), "")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            ScriptPrivilegedInstaller::dialogOutcome(c.status, c.stdoutText, c.stderrText, doubles::englishText()),
            c.expected)
            << c.status << " " << c.stdoutText;
}

TEST(ScriptPrivilegedInstaller, OnlyActiveAuthLinesForAFingerprintModuleCount) {
    const struct {
        std::string pam;
        bool enables;
    } cases[] = {
        {"auth sufficient pam_fprintd.so\n", true},
        {" \t auth\t[success=2 default=ignore]\tpam_fprintd.so max-tries=1\n", true},
        {"# auth sufficient pam_fprintd.so\n", false},
        {"account required pam_fprintd.so\n", false},
        {"@include common-auth\n", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(ScriptPrivilegedInstaller::pamEnablesPasswordless(c.pam), c.enables) << c.pam;
}

// Runs the whole chain with a fake pkexec that runs its arguments unprivileged.
class ScriptInstallerChain : public ::testing::Test {
protected:
    ScriptInstallerChain() {
        write(folder / "pkexec", "#!/bin/sh\nexec \"$@\"\n");
        // The installer runs /usr/bin/pkexec; the runner points that at the fake.
        fs::create_directories(folder / "it's a $(dir)");
        paths = {folder / "it's a $(dir)/install-dev-helper.sh", folder / "it's a $(dir)/uninstall-dev-helper.sh",
                 folder / "it's a $(dir)/helper; rm -rf x"};
        write(paths.helperExecutable, "#!/bin/sh\n");
        write(paths.installScript, "#!/bin/sh\necho \"install $1\" >> \"$(dirname \"$0\")/log\"\necho installed\n");
        write(paths.uninstallScript,
              "#!/bin/sh\necho \"uninstall $1\" >> \"$(dirname \"$0\")/log\"\nexit $UNINSTALL_STATUS\n");
    }

    static void write(const fs::path& path, const std::string& text) {
        std::ofstream(path) << text;
        fs::permissions(path, fs::perms::owner_all);
    }

    Outcome run(HelperSetupAction action) {
        ScriptPrivilegedInstaller installer(
            paths, main, doubles::englishText(),
            [this](const std::string& executable, auto arguments, auto timeout, ChildRun::Completion completion) {
                executables.push_back(executable);
                children.start(executable == ScriptPrivilegedInstaller::pkexecExecutable ? (folder / "pkexec").string()
                                                                                         : executable,
                               arguments, timeout, std::move(completion));
            });
        std::optional<Outcome> outcome;
        auto task = collect(installer.run(action), &outcome);
        // The children are watched on the poll loop, the installer's work runs on `main`.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!outcome && std::chrono::steady_clock::now() < deadline) {
            main.runPending();
            if (!outcome) loop.runUntil([&] { return main.postedCount() > 0 || children.running() == 0; });
        }
        return outcome.value_or(Outcome::failed("timed out", ""));
    }

    static async::Task<> collect(async::Task<Outcome> task, std::optional<Outcome>* outcome) {
        *outcome = co_await task;
    }

    std::string log() const {
        std::ifstream stream(paths.installScript.parent_path() / "log");
        return std::string(std::istreambuf_iterator<char>(stream), {});
    }

    testing::TemporaryFolder folder;
    ScriptPrivilegedInstaller::Paths paths;
    timers::ManualTimerService main;
    timers::PollEventLoop loop;
    ChildRunner children{loop};
    std::vector<std::string> executables;
};

TEST_F(ScriptInstallerChain, AvailableOnlyWithBothScriptsAndTheHelper) {
    EXPECT_TRUE(ScriptPrivilegedInstaller(paths, main, doubles::englishText()).isAvailable());
    fs::permissions(paths.uninstallScript, fs::perms::owner_read);
    EXPECT_FALSE(ScriptPrivilegedInstaller(paths, main, doubles::englishText()).isAvailable());
}

TEST_F(ScriptInstallerChain, PathsWithQuotesAndShellCharactersReachTheScriptsUnchanged) {
    EXPECT_EQ(run(HelperSetupAction::install), Outcome::succeeded("installed"));
    EXPECT_EQ(log(), "install " + paths.helperExecutable.string() + "\n");
    EXPECT_EQ(executables.back(), ScriptPrivilegedInstaller::pkexecExecutable);
}

TEST_F(ScriptInstallerChain, AScriptRootCannotRunIsAFailureNotACancel) {
    fs::permissions(paths.installScript, fs::perms::owner_read | fs::perms::owner_write);
    const auto outcome = run(HelperSetupAction::install);
    const auto* failed = std::get_if<Outcome::Failed>(&outcome.value);
    ASSERT_NE(failed, nullptr);
    EXPECT_NE(failed->message.find(paths.installScript.string() + ": Permission denied"), std::string::npos)
        << failed->message;
}

TEST_F(ScriptInstallerChain, ReplacingThePredecessorInstallsOnlyAfterASuccessfulUninstall) {
    ::setenv("UNINSTALL_STATUS", "4", 1);
    EXPECT_EQ(run(HelperSetupAction::replaceLegacy),
              Outcome::failed(doubles::englishText().format("setup.error.exitCode", 4), ""));
    EXPECT_EQ(log(), "uninstall org.ralo.Ralo.helper\n");
    ::setenv("UNINSTALL_STATUS", "0", 1);
    EXPECT_EQ(run(HelperSetupAction::replaceLegacy), Outcome::succeeded("installed"));
    EXPECT_EQ(log(), "uninstall org.ralo.Ralo.helper\nuninstall org.ralo.Ralo.helper\ninstall " +
                         paths.helperExecutable.string() + "\n");
    ::unsetenv("UNINSTALL_STATUS");
}

// The build's uninstall script as root would run it, with the commands that change the system
// replaced: id says root, systemctl succeeds and finds nothing running, rm records its paths.
std::set<std::string> removedByUninstallScript(const std::vector<std::string>& arguments) {
    testing::TemporaryFolder folder;
    fs::create_directories(folder / "bin");
    const auto write = [&](const char* name, const std::string& text) {
        std::ofstream(folder / "bin" / name) << "#!/bin/sh\n" << text;
        fs::permissions(folder / "bin" / name, fs::perms::owner_all);
    };
    write("id", "echo 0\n");
    write("systemctl", "[ \"$1\" = is-active ] && exit 3\nexit 0\n");
    write("rm",
          "for a; do case \"$a\" in -*) ;; *) echo \"$a\" >> '" + (folder / "removed").string() + "' ;; esac; done\n");
    std::vector<std::string> command{"PATH=" + (folder / "bin").string() + ":/usr/bin:/bin", "/bin/sh",
                                     ScriptPrivilegedInstaller::buildTreePaths().uninstallScript.string()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const auto result = testing::runToEnd("/usr/bin/env", command, 10.0);
    EXPECT_TRUE(result && result->status == 0) << (result ? result->stdout : "not started");
    std::set<std::string> removed;
    std::ifstream log(folder / "removed");
    for (std::string line; std::getline(log, line);) removed.insert(line);
    return removed;
}

// After a replace, nothing of the predecessor may be left where the setup looks, or it would offer
// the replacement for ever; the application's own packaged unit is never touched.
TEST(UninstallScript, RemovesThePredecessorsHelperEverywhereItIsDetected) {
    const auto& detected = LegacyMigration::legacyHelperPaths();
    const auto removed = removedByUninstallScript({std::string(LegacyRalo::helperLabel)});
    for (const auto& path : detected) EXPECT_TRUE(removed.contains(path)) << path;

    for (const auto& path : removedByUninstallScript({}))
        EXPECT_FALSE(path.starts_with("/usr/lib/") || path.starts_with("/usr/libexec/")) << path;
}

TEST_F(ScriptInstallerChain, ADialogThatCannotStartIsAFailure) {
    ScriptPrivilegedInstaller installer(
        paths, main, doubles::englishText(),
        [](auto, auto, auto, ChildRun::Completion completion) { completion(std::nullopt); });
    std::optional<Outcome> outcome;
    auto task = collect(installer.run(HelperSetupAction::uninstall), &outcome);
    main.runPending();
    EXPECT_EQ(outcome, Outcome::failed(doubles::englishText().tr("setup.error.launch"), ""));
}

} // namespace
} // namespace lumivale
