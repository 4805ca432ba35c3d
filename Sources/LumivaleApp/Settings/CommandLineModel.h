// The command-line section of the General tab over the tool's link: the state text with its colour
// and button, creating or repairing the link (the error kept until a later success), and the
// search-path hint shown when the link exists but the login shell does not search ~/.local/bin.
#pragma once

#include "LumivaleApp/Views/StatusStyle.h"
#include "LumivaleAppKit/HelperInstallation/CLILink.h"
#include "LumivaleController/L10n/Localizer.h"

#include <functional>
#include <optional>
#include <string>

namespace lumivale::app {

class CommandLineModel {
public:
    struct Look {
        std::string textKey;
        NamedColor color;
        std::optional<std::string> buttonKey; // the button that runs install()
        friend bool operator==(const Look&, const Look&) = default;
    };
    static Look look(const CLILink::State& state);

    // `refreshIntegrations` runs after every link attempt: the agents' hook states depend on where
    // the tool is found. `shell` is the user's shell the hint is written for; `text` gives the error texts.
    CommandLineModel(CLILink link, std::string shell, std::function<void()> refreshIntegrations, Localizer text);

    // Until the first refresh the link counts as not linked.
    const CLILink::State& state() const { return state_; }
    Look currentLook() const { return look(state_); }
    void refreshState() { state_ = link_.state(); }
    // The login shell's search path once read; absent when it could not be read.
    void setShellPath(std::optional<std::string> path) { shellPath_ = std::move(path); }

    void install();

    // The command that puts ~/.local/bin on the search path, when the hint is due.
    std::optional<std::string> pathHint() const;
    std::optional<std::string> errorLine() const;

    const CLILink& link() const { return link_; }
    const std::string& shell() const { return shell_; }
    const Localizer& text() const { return text_; }

private:
    CLILink link_;
    std::string shell_;
    std::function<void()> refreshIntegrations_;
    Localizer text_;
    CLILink::State state_ = CLILink::NotLinked{};
    std::optional<std::string> shellPath_;
    std::optional<std::string> error_;
};

} // namespace lumivale::app
