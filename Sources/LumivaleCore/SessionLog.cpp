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

json::Value SessionLog::toJSON(json::DateCoding dates) const {
    json::Value entries = json::Value::array();
    for (const auto& entry : entries_) entries.push_back(entry.toJSON(dates));
    return {{"capacity", capacity_}, {"entries", std::move(entries)}};
}

SessionLog SessionLog::fromJSON(const json::Value& value, json::DateCoding dates) {
    const json::ObjectReader reader(value, "SessionLog");
    std::vector<SessionLogEntry> entries;
    if (const auto* list = reader.find("entries")) {
        if (!list->is_array())
            throw json::DecodingError("Expected to decode Array but found " + std::string(list->type_name()) +
                                      " at \"entries\".");
        for (const auto& element : *list) {
            try {
                entries.push_back(SessionLogEntry::fromJSON(element, dates));
            } catch (const json::DecodingError&) {
                // An unreadable entry is dropped; the rest of the history stays.
            }
        }
    }
    // The capacity only bounds the entries that were read; nothing is allocated by it.
    std::int64_t capacity = defaultCapacity;
    if (const auto* number = reader.find("capacity")) capacity = json::asInt64(*number, "capacity");
    return SessionLog(capacity, std::move(entries));
}

std::string SessionLog::historyFileText() const { return json::writePretty(toJSON(json::DateCoding::iso8601)); }

SessionLog SessionLog::fromHistoryFileText(std::string_view text) {
    try {
        return fromJSON(json::parse(text), json::DateCoding::iso8601);
    } catch (const json::DecodingError&) {
        return SessionLog();
    }
}

} // namespace lumivale
