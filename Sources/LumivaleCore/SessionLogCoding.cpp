#include "LumivaleCore/SessionLogCoding.h"

#include "LumivaleCore/SessionLogEntryCoding.h"

namespace lumivale {

json::Value toJSON(const SessionLog& log, json::DateCoding dates) {
    json::Value entries = json::Value::array();
    for (const auto& entry : log.entries()) entries.push_back(toJSON(entry, dates));
    return {{"capacity", log.capacity()}, {"entries", std::move(entries)}};
}

SessionLog sessionLogFromJSON(const json::Value& value, json::DateCoding dates) {
    const json::ObjectReader reader(value, "SessionLog");
    std::vector<SessionLogEntry> entries;
    if (const auto* list = reader.find("entries")) {
        if (!list->is_array())
            throw json::DecodingError("Expected to decode Array but found " + std::string(list->type_name()) +
                                      " at \"entries\".");
        for (const auto& element : *list) {
            try {
                entries.push_back(sessionLogEntryFromJSON(element, dates));
            } catch (const json::DecodingError&) {
                // An unreadable entry is dropped; the rest of the history stays.
            }
        }
    }
    // The capacity only bounds the entries that were read; nothing is allocated by it.
    std::int64_t capacity = SessionLog::defaultCapacity;
    if (const auto* number = reader.find("capacity")) capacity = json::asInt64(*number, "capacity");
    return SessionLog(capacity, std::move(entries));
}

// The history file is the log in its JSON form.
std::string SessionLog::historyFileText() const { return json::writePretty(toJSON(*this, json::DateCoding::iso8601)); }

SessionLog SessionLog::fromHistoryFileText(std::string_view text) {
    try {
        return sessionLogFromJSON(json::parse(text), json::DateCoding::iso8601);
    } catch (const json::DecodingError&) {
        return SessionLog();
    }
}

} // namespace lumivale
