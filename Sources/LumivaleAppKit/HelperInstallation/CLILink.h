// The command-line tool's link in the user's tool folder (~/.local/bin/lumivale, a symbolic link to
// the installed tool) and the search-path help around it: where the installed tool is, what state
// the link is in, creating or repairing it, and which line puts ~/.local/bin on a shell's search path.
#pragma once

#include "LumivaleAppKit/Processes/ChildRun.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>

namespace lumivale {

// Why creating the link failed.
class CLILinkError : public std::runtime_error {
public:
    enum class Kind { occupied, io, noBundledCLI };

    static CLILinkError occupied(std::string path) { return {Kind::occupied, std::move(path)}; }
    static CLILinkError io(std::string description) { return {Kind::io, std::move(description)}; }
    static CLILinkError noBundledCLI() { return {Kind::noBundledCLI, ""}; }

    Kind kind() const { return kind_; }
    // The path in the way for `occupied`, the system's description for `io`, empty otherwise.
    const std::string& detail() const { return detail_; }
    bool operator==(const CLILinkError& other) const { return kind_ == other.kind_ && detail_ == other.detail_; }

private:
    CLILinkError(Kind kind, std::string detail)
        : std::runtime_error(kind == Kind::noBundledCLI ? "no bundled command-line tool" : detail), kind_(kind),
          detail_(std::move(detail)) {}
    Kind kind_;
    std::string detail_;
};

struct CLILink {
    struct LinkedElsewhere {
        std::string target; // the link's own destination text, not resolved
        bool operator==(const LinkedElsewhere&) const = default;
    };
    struct NotLinked {
        bool operator==(const NotLinked&) const = default;
    };
    struct Linked {
        bool operator==(const Linked&) const = default;
    };
    struct Blocked {
        bool operator==(const Blocked&) const = default;
    };
    struct Unavailable {
        bool operator==(const Unavailable&) const = default;
    };
    using State = std::variant<LinkedElsewhere, NotLinked, Linked, Blocked, Unavailable>;

    std::filesystem::path home;
    std::optional<std::string> bundledCLI;

    std::filesystem::path binDir() const { return home / ".local/bin"; }
    std::filesystem::path linkPath() const { return binDir() / "lumivale"; }

    // The installed tool for an application whose executable is `executable`: the tool in the
    // application's data folder (<prefix>/share/lumivale/bin/lumivale beside <prefix>/bin), then
    // "lumivale" beside the executable; the first that is an executable file, not resolved.
    static std::optional<std::string> bundledCLIPath(const std::filesystem::path& executable);

    State state() const;
    // Creates or repairs the link; throws CLILinkError.
    void install() const;
    bool isOnPath(const std::string& searchPath) const;

    static std::string pathHint(const std::string& shell);
    // The user's shell from the value of $SHELL, or /bin/bash when it is not set or empty.
    static std::string userShell(const std::optional<std::string>& shellVariable);
    // Runs the shell as a new terminal window runs it, interactive and no login shell, and calls
    // `completion` on the runner's loop with the search path it reports, or nothing. Nothing also
    // when the time-out came first: an interactive shell ignores SIGTERM, and one whose start-up
    // hung in a command that the time-out ended would go on to report the path of a start-up it
    // never finished.
    static constexpr double shellTimeout = 5.0;
    static void loginShellPath(ChildRunner& runner, const std::string& shell,
                               std::function<void(std::optional<std::string>)> completion,
                               double timeout = shellTimeout);
    static std::optional<std::string> parseShellPath(const std::string& output);
};

} // namespace lumivale
