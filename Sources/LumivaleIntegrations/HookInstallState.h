// The state of Lumivale's hook entries in one coding agent's configuration file.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace lumivale {

class HookInstallState {
public:
    enum class Kind {
        installed,     // every event of the agent's table has an own handler
        partial,       // some events have own handlers, the `missing` ones have none
        broken,        // own handlers exist but their command cannot work
        invalidConfig, // the file cannot be read or has the wrong shape; `message` says why
        notInstalled,  // no own handler
    };

    static HookInstallState installed(std::string command) { return {Kind::installed, std::move(command), {}}; }
    static HookInstallState partial(std::string command, std::vector<std::string> missing) {
        return {Kind::partial, std::move(command), std::move(missing)};
    }
    static HookInstallState broken(std::string command) { return {Kind::broken, std::move(command), {}}; }
    static HookInstallState invalidConfig(std::string message) { return {Kind::invalidConfig, std::move(message), {}}; }
    static HookInstallState notInstalled() { return {Kind::notInstalled, {}, {}}; }

    Kind kind() const { return kind_; }
    bool isInstalled() const { return kind_ == Kind::installed; }
    // The command of `installed`, `partial` and `broken`.
    std::optional<std::string> command() const;
    // The events without an own handler; empty unless `partial`.
    const std::vector<std::string>& missing() const { return missing_; }
    // The reason of `invalidConfig`.
    std::optional<std::string> message() const;
    // A file that the installer refused because it holds comments.
    bool hasCommentsInConfig() const;

    friend bool operator==(const HookInstallState&, const HookInstallState&) = default;

private:
    HookInstallState(Kind kind, std::string text, std::vector<std::string> missing)
        : kind_(kind), text_(std::move(text)), missing_(std::move(missing)) {}

    Kind kind_;
    std::string text_;
    std::vector<std::string> missing_;
};

} // namespace lumivale
