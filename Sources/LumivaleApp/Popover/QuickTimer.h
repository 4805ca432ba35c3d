// The popover's duration presets, in minutes, and the stored choice ("quickTimer" in the user's
// defaults, 0 = unlimited). The duration picker is the only writer of the stored value; a stored
// value that is not one of the six presets counts as unlimited and stays until the user picks one.
#pragma once

#include "LumivaleController/L10n/Localizer.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumivale::defaults {
class UserDefaults;
} // namespace lumivale::defaults

namespace lumivale::app {

enum class QuickTimer { m30, h1, h2, h4, h8, unlimited };

// The picker's order.
inline constexpr std::array allQuickTimers{QuickTimer::m30, QuickTimer::h1, QuickTimer::h2,
                                           QuickTimer::h4,  QuickTimer::h8, QuickTimer::unlimited};

inline constexpr std::string_view quickTimerKey = "quickTimer";

std::int64_t rawValue(QuickTimer preset);
// Exactly the six raw values.
std::optional<QuickTimer> quickTimer(std::int64_t raw);
// The raw values in picker order: 30, 60, 120, 240, 480, 0.
std::vector<std::int64_t> quickTimerPresets();
// The minutes a start passes; none for unlimited (a manual session).
std::optional<std::int64_t> startMinutes(QuickTimer preset);
// The segment's text ("∞" for unlimited, not looked up) and its spoken label.
std::string segmentText(QuickTimer preset, const Localizer& text);
std::string accessibilityLabel(QuickTimer preset, const Localizer& text);

// The stored integer; 0 when absent or not an integer.
std::int64_t storedQuickTimer(const defaults::UserDefaults& defaults);
// The stored preset, an unaccepted value as unlimited.
QuickTimer storedQuickTimerPreset(const defaults::UserDefaults& defaults);

} // namespace lumivale::app
