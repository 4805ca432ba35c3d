// The bounded history of finished holds, oldest first; the oldest entries go first when it is full.
#pragma once

#include "LumivaleCore/SessionLogEntry.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lumivale {

class SessionLog {
public:
    static constexpr std::int64_t defaultCapacity = 200;

    // A capacity below 1 becomes 1; only the newest `capacity` entries are kept.
    explicit SessionLog(std::int64_t capacity = defaultCapacity, std::vector<SessionLogEntry> entries = {});

    std::int64_t capacity() const { return capacity_; }
    const std::vector<SessionLogEntry>& entries() const { return entries_; }

    // Keeps the entry's dates in whole seconds, as the history file does.
    void append(SessionLogEntry entry);

    // The history file's form: pretty-printed, sorted keys, ISO 8601 dates in UTC with whole seconds.
    std::string historyFileText() const;
    // A missing, unreadable or undecodable file gives an empty log of the default capacity.
    static SessionLog fromHistoryFileText(std::string_view text);

    friend bool operator==(const SessionLog&, const SessionLog&) = default;

private:
    std::int64_t capacity_;
    std::vector<SessionLogEntry> entries_;
};

} // namespace lumivale
