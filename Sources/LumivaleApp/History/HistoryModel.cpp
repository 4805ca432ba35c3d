/*
 * Turns the session log into display strings, so the table only has to place them. Columns and row
 * fields share one order, which the view relies on when it fills cells by index.
 */
#include "LumivaleApp/History/HistoryModel.h"
#include "LumivaleController/L10n/Localizer.h"

namespace lumivale::app {

const std::array<HistoryColumn, 6>& historyColumns() {
    static const std::array<HistoryColumn, 6> columns{{
        {"history.start", 170, 190},
        {"history.duration", 70, 80},
        {"history.mode", 60, 80},
        {"history.reason", 180, 240},
        {"history.minBattery", 70, 90},
        {"history.peakThermal", 80, 100},
    }};
    return columns;
}

std::vector<HistoryRow> historyRows(const SessionLog& log, const Localizer& text) {
    const auto& entries = log.entries();
    std::vector<HistoryRow> rows;
    rows.reserve(entries.size());
    // The test compares before it decrements, so the unsigned position does not wrap inside the
    // body: three entries give 2, 1, 0, and an empty log gives no pass.
    for (std::size_t position = entries.size(); position-- > 0;) {
        const auto& entry = entries[position];
        // Filled by position: the values must keep the order of HistoryRow's fields.
        rows.push_back({
            position,
            text.dateTime(entry.start),
            text.duration(entry.duration()), // a negative hold reads as 0
            text.mode(entry.mode),
            text.endReason(entry.endReason),
            entry.endReason.isSafetyStop() ? NamedColor::orange : NamedColor::primary,
            entry.minBatteryPercent ? std::to_string(*entry.minBatteryPercent) + " %" : "—",
            text.thermal(entry.peakThermal),
        });
    }
    return rows;
}

std::string historyCountLine(std::size_t rows, const Localizer& text) {
    return text.format("history.count", std::int64_t(rows));
}

} // namespace lumivale::app
