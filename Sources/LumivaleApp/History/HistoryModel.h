// The history window's content: the controller's finished holds, newest first, as the cells of six
// columns; the count line; whether clearing is possible. Clearing itself is the controller's.
#pragma once

#include "LumivaleApp/Views/StatusStyle.h"
#include "LumivaleCore/SessionLog.h"

#include <array>
#include <string>
#include <vector>

namespace lumivale {
class Localizer;
} // namespace lumivale

namespace lumivale::app {

struct HistoryColumn {
    std::string titleKey;
    int minimumWidth;
    int idealWidth;
};

struct HistoryRow {
    std::size_t id; // the entry's position in the log, 0 the oldest
    std::string start;
    std::string duration;
    std::string mode;
    std::string reason; // also the reason cell's help tag
    NamedColor reasonColor;
    std::string minBattery;
    std::string peakThermal;
};

// Start, duration, mode, reason, lowest battery, highest temperature.
const std::array<HistoryColumn, 6>& historyColumns();

std::vector<HistoryRow> historyRows(const SessionLog& log, const Localizer& text);
std::string historyCountLine(std::size_t rows, const Localizer& text);

} // namespace lumivale::app
