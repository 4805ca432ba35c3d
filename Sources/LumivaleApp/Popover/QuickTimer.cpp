/*
 * Keeps the duration presets in one table and answers every conversion from it: preset to minutes,
 * minutes to preset, and preset to segment text. Reading the stored choice happens in two steps,
 * first to an integer and then to a preset, so callers can tell the raw value from the accepted
 * one.
 */
#include "LumivaleApp/Popover/QuickTimer.h"
#include "Platform/UserDefaults/UserDefaults.h"

#include <algorithm>

namespace lumivale::app {

namespace {

struct Row {
    QuickTimer preset;
    std::int64_t raw;
    const char* key; // segment text; none for unlimited
};

constexpr Row rows[] = {{QuickTimer::m30, 30, "timer.30m"}, {QuickTimer::h1, 60, "timer.1h"},
                        {QuickTimer::h2, 120, "timer.2h"},  {QuickTimer::h4, 240, "timer.4h"},
                        {QuickTimer::h8, 480, "timer.8h"},  {QuickTimer::unlimited, 0, nullptr}};

const Row& rowOf(QuickTimer preset) {
    // The search result is used without an end check, so each QuickTimer value must have a row in
    // the table.
    return *std::find_if(std::begin(rows), std::end(rows), [&](const Row& row) { return row.preset == preset; });
}

} // namespace

std::int64_t rawValue(QuickTimer preset) { return rowOf(preset).raw; }

std::optional<QuickTimer> quickTimer(std::int64_t raw) {
    for (const auto& row : rows)
        if (row.raw == raw) return row.preset;
    return std::nullopt;
}

std::vector<std::int64_t> quickTimerPresets() {
    std::vector<std::int64_t> presets;
    for (const auto preset : allQuickTimers) presets.push_back(rawValue(preset));
    return presets;
}

std::optional<std::int64_t> startMinutes(QuickTimer preset) {
    // The raw 0 must not leave as a length, since a start would then be given zero minutes.
    if (preset == QuickTimer::unlimited) return std::nullopt;
    return rawValue(preset);
}

std::string segmentText(QuickTimer preset, const Localizer& text) {
    const auto& row = rowOf(preset);
    return row.key ? text.tr(row.key) : std::string("\u221E");
}

std::string accessibilityLabel(QuickTimer preset, const Localizer& text) {
    if (preset == QuickTimer::unlimited) return text.tr("timer.unlimited.a11y");
    // The localizer takes seconds: 30 minutes is passed as 1800.
    return text.duration(double(rawValue(preset)) * 60);
}

std::int64_t storedQuickTimer(const defaults::UserDefaults& defaults) {
    const auto value = defaults.object(quickTimerKey);
    // A number stored as text or as a fraction also reads as 0.
    if (!value || !value->is_number_integer()) return 0;
    return value->get<std::int64_t>();
}

QuickTimer storedQuickTimerPreset(const defaults::UserDefaults& defaults) {
    return quickTimer(storedQuickTimer(defaults)).value_or(QuickTimer::unlimited);
}

} // namespace lumivale::app
