// The helper installer of development builds: the build tree's install and uninstall scripts run as
// root, through sudo without a terminal when sudo's PAM stack lets a fingerprint (or another
// password-less module) authenticate, and otherwise through polkit's pkexec, whose agent shows the
// administrator dialog. Paths always travel as separate arguments; the only shell texts are the
// fixed ones below.
#pragma once

#include "LumivaleAppKit/HelperInstallation/PrivilegedInstaller.h"
#include "LumivaleAppKit/Processes/ChildRun.h"
#include "LumivaleController/L10n/Localizer.h"
#include "Platform/Timers/TimerService.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lumivale {

class ScriptPrivilegedInstaller final : public PrivilegedInstaller {
public:
    struct Paths {
        std::filesystem::path installScript;   // install-dev-helper.sh: takes the helper executable
        std::filesystem::path uninstallScript; // uninstall-dev-helper.sh: takes nothing or a label
        std::filesystem::path helperExecutable;
    };
    // Starts a child and hands its result to the completion on any thread (the application's
    // ChildRunner; tests record the calls). Without one no child starts: every run gives nothing.
    using Runner = std::function<void(const std::string& executable, const std::vector<std::string>& arguments,
                                      std::optional<double> timeout, ChildRun::Completion completion)>;

    static constexpr std::string_view marker = "__LUMIVALE_AUTHORIZED__";
    static constexpr std::string_view sudoExecutable = "/usr/bin/sudo";
    static constexpr std::string_view pkexecExecutable = "/usr/bin/pkexec";
    static constexpr double sudoTimeout = 120;
    // Debian's sudo includes common-auth, where pam-auth-update puts the fingerprint module.
    static inline const std::vector<std::string> sudoPAMFiles{"/etc/pam.d/sudo_local", "/etc/pam.d/sudo",
                                                              "/etc/pam.d/common-auth"};

    // `text` gives the failures' texts.
    ScriptPrivilegedInstaller(Paths paths, timers::Executor& main, Localizer text, Runner runner = {});
    // Runs the children through `children`, whose loop runs on `main`'s thread.
    static Runner runnerOf(ChildRunner& children);
    // The scripts and helper of the build tree this program was built in.
    static Paths buildTreePaths();

    const Paths& paths() const { return paths_; }
    bool isAvailable() const override;
    async::Task<PrivilegedRunOutcome> run(HelperSetupAction action) override;
    bool supportsLegacyReplacement() const override { return true; }

    std::vector<std::string> arguments(HelperSetupAction action) const;

    // Whether sudo is likely to authenticate without a password prompt: never with a terminal (sudo
    // would ask there), otherwise when a PAM file has an active "auth" line for a fingerprint module.
    static bool passwordlessSudoLikely(const std::vector<std::string>& pamFiles = sudoPAMFiles);
    static bool pamEnablesPasswordless(const std::string& pamText);
    // The sudo route's outcome from the exit status and the joined output; nothing when sudo did not
    // authenticate (no marker), so the caller falls back to the dialog.
    static std::optional<PrivilegedRunOutcome> sudoOutcome(int status, const std::string& output,
                                                           const Localizer& localizer);
    // The dialog route's outcome from pkexec's exit status and output: `cancelled` only when pkexec
    // says the dialog was dismissed before root ran anything.
    static PrivilegedRunOutcome dialogOutcome(int status, const std::string& stdoutText, const std::string& stderrText,
                                              const Localizer& localizer);
    // One line for the user: the last line starting with "error:", else the last line, else the
    // exit-code text.
    static std::string summary(const std::string& text, int status, const Localizer& localizer);

private:
    async::Task<std::optional<ChildRun::Result>> runChild(std::string executable, std::vector<std::string> arguments,
                                                          std::optional<double> timeout);

    Paths paths_;
    timers::Executor& main_;
    Localizer text_;
    Runner runner_;
};

} // namespace lumivale
