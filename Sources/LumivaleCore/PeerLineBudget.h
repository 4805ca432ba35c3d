// Bounds the log lines that local processes can cause at will (by connecting to a service, by
// sending it requests), per user: at most `linesPerWindow` lines of one uid pass per fixed window;
// the rest are counted, and one summary line says how many were left out, written with the first
// line of anyone that goes through the same budget after that window has run out. The number of
// users followed is bounded too; users past it share one budget. What the service records of its
// own accord (forced sleeps, emergencies, the sleep setting) never goes through a budget, and the
// bounds keep a flood far below the journal's rate limit for the whole unit, so a flood cannot push
// those records out either. A pure value: the caller passes the time.
#pragma once

#include "LumivaleCore/FixedWindow.h"

#include <sys/types.h>

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lumivale {

class PeerLineBudget {
public:
    static constexpr std::size_t defaultLinesPerWindow = 12;
    static constexpr double defaultWindow = 10;
    static constexpr std::size_t defaultMaxUsers = 64;

    struct Admission {
        // Summaries of windows that have run out, to write before the line.
        std::vector<std::string> summaries;
        bool write = false; // whether the line itself is written
    };

    // `kind` names the lines in the summary ("connection": "12 more connection line(s) from uid …").
    explicit PeerLineBudget(std::string kind, std::size_t linesPerWindow = defaultLinesPerWindow,
                            double window = defaultWindow, std::size_t maxUsers = defaultMaxUsers)
        : kind_(std::move(kind)), linesPerWindow_(linesPerWindow), window_(window), maxUsers_(maxUsers) {}

    // One line caused by a peer of `uid` at `now` (seconds; a clock that goes back starts new
    // windows).
    Admission admit(uid_t uid, double now);

    // The summaries of windows that have run out by `now`, as admit() would give them first.
    std::vector<std::string> runOut(double now) {
        std::vector<std::string> summaries;
        summarizeRunOut(now, summaries);
        return summaries;
    }

    // Users (and the shared budget) whose window still runs; the others are forgotten.
    std::size_t followedUsers() const { return users_.size(); }

private:
    struct Budget {
        FixedWindow window;
        std::size_t leftOut = 0;
    };
    // Absent: the users past the bound.
    using Key = std::optional<uid_t>;

    void summarizeRunOut(double now, std::vector<std::string>& summaries);
    std::string summary(const Key& user, std::size_t leftOut) const;

    std::string kind_;
    std::size_t linesPerWindow_;
    double window_;
    std::size_t maxUsers_;
    std::map<Key, Budget> users_;
};

} // namespace lumivale
