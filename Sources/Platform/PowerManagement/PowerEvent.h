// A change of the machine's power situation that the helper daemon reacts to.
#pragma once

#include "Platform/JSONCoding/StringEnum.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace lumivale {

enum class PowerEventKind {
    powerSourceChanged, // a battery or an AC adapter changed (plugged, unplugged, charge)
    lidChanged,         // the lid or the lid-switch policy changed
    willSleep,          // the system is about to sleep; nothing needs to allow it
    didWake,            // the system has woken up
    goingDown,          // a logout, restart or shutdown began
    goingDownCancelled, // the shutdown that was announced will not happen
};

inline constexpr std::array<EnumText<PowerEventKind>, 6> powerEventKindTexts{{
    {PowerEventKind::powerSourceChanged, "power-source-changed"},
    {PowerEventKind::lidChanged, "lid-changed"},
    {PowerEventKind::willSleep, "will-sleep"},
    {PowerEventKind::didWake, "wake"},
    {PowerEventKind::goingDown, "going-down"},
    {PowerEventKind::goingDownCancelled, "going-down-cancelled"},
}};
static_assert(namesEveryCase(powerEventKindTexts, PowerEventKind::powerSourceChanged,
                             PowerEventKind::goingDownCancelled));

constexpr std::string_view rawValue(PowerEventKind kind) { return enumText(powerEventKindTexts, kind); }
constexpr std::optional<PowerEventKind> powerEventKindFromRawValue(std::string_view text) {
    return enumFromText(powerEventKindTexts, text);
}

struct PowerEvent {
    PowerEventKind kind;
    // Where the event came from, for logs and for the going-down record: "PrepareForShutdown",
    // "SessionRemoved c2", "uevent power_supply/BAT0", or a name given to the simulated machine.
    std::string name;

    friend bool operator==(const PowerEvent&, const PowerEvent&) = default;
};

} // namespace lumivale
