// A command that other programs send as a lumivale:// URL or through the command-line tool.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

namespace lumivale {

struct LumivaleCommand {
    struct Timer { // a timed session of that many minutes, or a manual one without minutes
        std::optional<std::int64_t> minutes;
        friend bool operator==(const Timer&, const Timer&) = default;
    };
    struct SetAuto { // true: start auto mode unless it runs; false: stop the session only when it is auto
        bool on;
        friend bool operator==(SetAuto, SetAuto) = default;
    };
    struct On { // start a manual session unless one is active
        friend bool operator==(On, On) = default;
    };
    struct Off {
        friend bool operator==(Off, Off) = default;
    };
    struct Toggle {
        friend bool operator==(Toggle, Toggle) = default;
    };
    struct Auto { // stop an auto session, else start auto mode
        friend bool operator==(Auto, Auto) = default;
    };

    std::variant<Timer, SetAuto, On, Off, Toggle, Auto> value;

    static LumivaleCommand timer(std::optional<std::int64_t> minutes = std::nullopt) { return {Timer{minutes}}; }
    static LumivaleCommand setAuto(bool on) { return {SetAuto{on}}; }
    static LumivaleCommand on() { return {On{}}; }
    static LumivaleCommand off() { return {Off{}}; }
    static LumivaleCommand toggle() { return {Toggle{}}; }
    static LumivaleCommand automatic() { return {Auto{}}; }

    static constexpr std::int64_t minimumMinutes = 1;
    static constexpr std::int64_t maximumMinutes = 1440;

    // The command a URL names, or nothing for anything that is not a valid lumivale:// command:
    // scheme "lumivale" in any case; the word is the host, or else the path, without slashes at
    // either end, in any case; "on"/"start", "off"/"stop", "toggle", "auto" (item "state": on, 1,
    // true / off, 0, false), "timer" (item "minutes": 1 to 1440, refused rather than clamped).
    static std::optional<LumivaleCommand> fromURL(std::string_view url);

    // False for a command that can only stop (off, setAuto(false)).
    bool canStart() const;

    friend bool operator==(const LumivaleCommand&, const LumivaleCommand&) = default;
};

} // namespace lumivale
