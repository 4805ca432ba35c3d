#include "LumivaleAppKit/HelperInstallation/ScriptPrivilegedInstaller.h"

#include "LumivaleController/Async/OneShot.h"
#include "LumivaleController/L10n/Localizer.h"
#include "LumivaleIntegrations/LegacyRalo.h"
#include "Platform/FileSystem/ExecutableFile.h"
#include "Platform/UnicodeText/UnicodeText.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace lumivale {
namespace {

// Runs the script given after it with its standard error joined to its standard output, after the
// authorization marker: a marker in the output shows that root ran this shell, so that a failure
// after it is the script's or the shell's own. The paths arrive as positional parameters, never
// inside the shell text.
const std::string markedJoinedOutputShell =
    "echo " + std::string(ScriptPrivilegedInstaller::marker) + "; exec \"$@\" 2>&1";
constexpr std::string_view replaceLegacyShell = "\"$1\" \"$2\" && exec \"$3\" \"$4\"";
// pkexec's exit status when the user dismissed the authentication dialog. The shell exits with the
// same status when it cannot run the script (a build tree root may not read), which the marker
// before it tells apart.
constexpr int pkexecDismissed = 126;
// Not authorized, or no authentication agent: pkexec says why in its first line and closes with a
// remark ("This incident has been reported.") that says nothing about the cause.
constexpr int pkexecRefused = 127;

std::vector<std::string> nonEmptyTrimmedLines(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        std::string trimmed = unicode::trimmingHorizontalWhitespace(line);
        if (!trimmed.empty()) lines.push_back(std::move(trimmed));
    }
    return lines;
}

// Carriage returns become line feeds, and white space and line breaks are trimmed at both ends.
std::string normalizedOutput(std::string text) {
    std::replace(text.begin(), text.end(), '\r', '\n');
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f'; };
    const auto first = std::find_if_not(text.begin(), text.end(), isSpace);
    const auto last = std::find_if_not(text.rbegin(), text.rend(), isSpace).base();
    return first < last ? std::string(first, last) : std::string();
}

bool hasTerminal() {
    const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty < 0) return false;
    ::close(tty);
    return true;
}

} // namespace

ScriptPrivilegedInstaller::ScriptPrivilegedInstaller(Paths paths, timers::Executor& main, Localizer text, Runner runner)
    : paths_(std::move(paths)), main_(main), text_(std::move(text)), runner_(std::move(runner)) {}

ScriptPrivilegedInstaller::Runner ScriptPrivilegedInstaller::runnerOf(ChildRunner& children) {
    return [&children](const std::string& executable, const std::vector<std::string>& arguments,
                       std::optional<double> timeout, ChildRun::Completion completion) {
        children.start(executable, arguments, timeout, std::move(completion));
    };
}

ScriptPrivilegedInstaller::Paths ScriptPrivilegedInstaller::buildTreePaths() {
    const std::filesystem::path scripts = LUMIVALE_BUILD_TREE_SCRIPTS;
    return {scripts / "install-dev-helper.sh", scripts / "uninstall-dev-helper.sh", LUMIVALE_BUILD_TREE_HELPER};
}

bool ScriptPrivilegedInstaller::isAvailable() const {
    return isExecutableFile(paths_.installScript) && isExecutableFile(paths_.uninstallScript) &&
           isExecutableFile(paths_.helperExecutable);
}

std::vector<std::string> ScriptPrivilegedInstaller::arguments(HelperSetupAction action) const {
    switch (action) {
    case HelperSetupAction::install:
    case HelperSetupAction::update:
    case HelperSetupAction::repair:
        return {paths_.installScript.string(), paths_.helperExecutable.string()};
    case HelperSetupAction::uninstall:
        return {paths_.uninstallScript.string()};
    case HelperSetupAction::replaceLegacy:
        return {"/bin/sh",
                "-c",
                std::string(replaceLegacyShell),
                "lumivale-replace",
                paths_.uninstallScript.string(),
                std::string(LegacyRalo::helperLabel),
                paths_.installScript.string(),
                paths_.helperExecutable.string()};
    }
    return {};
}

bool ScriptPrivilegedInstaller::pamEnablesPasswordless(const std::string& pamText) {
    for (const auto& line : nonEmptyTrimmedLines(pamText))
        if (!line.starts_with("#") && line.starts_with("auth") && line.find("pam_fprintd.so") != std::string::npos)
            return true;
    return false;
}

bool ScriptPrivilegedInstaller::passwordlessSudoLikely(const std::vector<std::string>& pamFiles) {
    if (hasTerminal()) return false;
    for (const auto& file : pamFiles) {
        std::ifstream stream(file);
        if (!stream) continue;
        std::stringstream text;
        text << stream.rdbuf();
        if (pamEnablesPasswordless(text.str())) return true;
    }
    return false;
}

std::optional<PrivilegedRunOutcome> ScriptPrivilegedInstaller::sudoOutcome(int status, const std::string& output,
                                                                           const Localizer& localizer) {
    const std::string markerLine = std::string(marker) + "\n";
    std::size_t after;
    if (const auto found = output.find(markerLine); found != std::string::npos) after = found + markerLine.size();
    else if (const auto bare = output.find(marker); bare != std::string::npos) after = bare + marker.size();
    else return std::nullopt;
    std::string text = normalizedOutput(output.substr(after));
    if (status == 0) return PrivilegedRunOutcome::succeeded(std::move(text));
    std::string message = summary(text, status, localizer);
    return PrivilegedRunOutcome::failed(std::move(message), std::move(text));
}

PrivilegedRunOutcome ScriptPrivilegedInstaller::dialogOutcome(int status, const std::string& stdoutText,
                                                              const std::string& stderrText,
                                                              const Localizer& localizer) {
    // Root ran the wrapper shell: the outcome is the script's, read as on the sudo route.
    if (auto outcome = sudoOutcome(status, stdoutText, localizer)) return *outcome;
    if (status == 0) return PrivilegedRunOutcome::succeeded(normalizedOutput(stdoutText));
    if (status == pkexecDismissed) return PrivilegedRunOutcome::cancelled();
    // pkexec's own errors (not authorized, no agent) arrive on standard error.
    std::string text = normalizedOutput(stdoutText + "\n" + stderrText);
    const auto reasons = nonEmptyTrimmedLines(normalizedOutput(stderrText));
    std::string message =
        status == pkexecRefused && !reasons.empty() ? reasons.front() : summary(text, status, localizer);
    return PrivilegedRunOutcome::failed(std::move(message), std::move(text));
}

std::string ScriptPrivilegedInstaller::summary(const std::string& text, int status, const Localizer& localizer) {
    const auto lines = nonEmptyTrimmedLines(text);
    if (lines.empty()) return localizer.format("setup.error.exitCode", status);
    const auto error =
        std::find_if(lines.rbegin(), lines.rend(), [](const auto& line) { return line.starts_with("error:"); });
    return error != lines.rend() ? *error : lines.back();
}

async::Task<std::optional<ChildRun::Result>> ScriptPrivilegedInstaller::runChild(std::string executable,
                                                                                 std::vector<std::string> arguments,
                                                                                 std::optional<double> timeout) {
    async::OneShot<std::optional<ChildRun::Result>> finished{main_};
    if (!runner_) co_return std::nullopt;
    runner_(executable, arguments, timeout,
            [finished](std::optional<ChildRun::Result> result) { finished.complete(std::move(result)); });
    co_return co_await finished;
}

async::Task<PrivilegedRunOutcome> ScriptPrivilegedInstaller::run(HelperSetupAction action) {
    const std::vector<std::string> scriptArguments = arguments(action);
    if (passwordlessSudoLikely()) {
        std::vector<std::string> sudoArguments{"-p", "", "--", "/bin/sh", "-c", markedJoinedOutputShell, "lumivale"};
        sudoArguments.insert(sudoArguments.end(), scriptArguments.begin(), scriptArguments.end());
        if (const auto result = co_await runChild(std::string(sudoExecutable), sudoArguments, sudoTimeout))
            if (auto outcome = sudoOutcome(result->status, result->stdout + result->stderr, text_)) co_return *outcome;
    }
    // pkexec shows polkit's own authentication message; it takes no prompt of ours.
    std::vector<std::string> dialogArguments{"/bin/sh", "-c", markedJoinedOutputShell, "lumivale"};
    dialogArguments.insert(dialogArguments.end(), scriptArguments.begin(), scriptArguments.end());
    const auto result = co_await runChild(std::string(pkexecExecutable), dialogArguments, std::nullopt);
    if (!result) co_return PrivilegedRunOutcome::failed(text_.tr("setup.error.launch"), "");
    co_return dialogOutcome(result->status, result->stdout, result->stderr, text_);
}

} // namespace lumivale
