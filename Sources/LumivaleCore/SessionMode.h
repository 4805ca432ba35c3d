// How a keep-awake session runs, and the payload-free kind that history entries and texts use.
#pragma once

#include "LumivaleCore/Date.h"
#include "Platform/JSONCoding/StringEnum.h"

#include <array>
#include <optional>
#include <string>
#include <variant>

namespace lumivale {

enum class SessionModeKind { manual, timed, automatic, command };

inline constexpr std::array<EnumText<SessionModeKind>, 4> sessionModeKindTexts{{
    {SessionModeKind::manual, "manual"},
    {SessionModeKind::timed, "timed"},
    {SessionModeKind::automatic, "auto"},
    {SessionModeKind::command, "command"},
}};
static_assert(namesEveryCase(sessionModeKindTexts, SessionModeKind::manual, SessionModeKind::command));

inline constexpr std::array<SessionModeKind, 4> allSessionModeKinds{
    SessionModeKind::manual, SessionModeKind::timed, SessionModeKind::automatic, SessionModeKind::command};

constexpr std::string_view rawValue(SessionModeKind kind) { return enumText(sessionModeKindTexts, kind); }
constexpr std::optional<SessionModeKind> sessionModeKindFromRawValue(std::string_view text) {
    return enumFromText(sessionModeKindTexts, text);
}

struct SessionMode {
    struct Manual {
        friend bool operator==(Manual, Manual) = default;
    };
    // Holds until the wall-clock instant `until`.
    struct Timed {
        Date until;
        friend bool operator==(Timed, Timed) = default;
    };
    // Holds only while there is demand, plus a grace period.
    struct Auto {
        friend bool operator==(Auto, Auto) = default;
    };
    // Tied to a command named by an opaque token; nothing creates one yet, and it behaves like manual.
    struct WhileCommand {
        std::string token;
        friend bool operator==(const WhileCommand&, const WhileCommand&) = default;
    };

    std::variant<Manual, Timed, Auto, WhileCommand> value;

    static SessionMode manual() { return {Manual{}}; }
    static SessionMode timed(Date until) { return {Timed{until}}; }
    static SessionMode automatic() { return {Auto{}}; }
    static SessionMode whileCommand(std::string token) { return {WhileCommand{std::move(token)}}; }

    SessionModeKind kind() const;
    bool isAuto() const { return std::holds_alternative<Auto>(value); }
    std::optional<Date> timedUntil() const;

    friend bool operator==(const SessionMode&, const SessionMode&) = default;
};

} // namespace lumivale
