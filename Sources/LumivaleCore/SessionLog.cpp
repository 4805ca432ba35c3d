#include "LumivaleCore/SessionLog.h"

#include <algorithm>
#include <cmath>

namespace lumivale {

SessionLog::SessionLog(std::int64_t capacity, std::vector<SessionLogEntry> entries)
    : capacity_(std::max<std::int64_t>(capacity, 1)), entries_(std::move(entries)) {
    if (static_cast<std::uint64_t>(entries_.size()) > static_cast<std::uint64_t>(capacity_))
        entries_.erase(entries_.begin(), entries_.end() - capacity_);
}

void SessionLog::append(SessionLogEntry entry) {
    // The history file keeps whole seconds: an entry holds exactly what reading the file back gives,
    // so a finished hold shows the same duration before and after a restart.
    entry.start = Date{std::floor(entry.start.secondsSince1970)};
    entry.end = Date{std::floor(entry.end.secondsSince1970)};
    entries_.push_back(std::move(entry));
    if (static_cast<std::uint64_t>(entries_.size()) > static_cast<std::uint64_t>(capacity_))
        entries_.erase(entries_.begin(), entries_.end() - capacity_);
}

} // namespace lumivale
