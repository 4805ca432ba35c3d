// The remaining time as the tray shows it: hours, a colon and two-digit minutes, minutes rounded up.
#pragma once

#include <string>

namespace lumivale::app::MenuBarTime {

// Negative values and not-a-number count as 0; 59 s gives "0:01", 3600 s "1:00", 36000 s "10:00".
std::string format(double seconds);

} // namespace lumivale::app::MenuBarTime
