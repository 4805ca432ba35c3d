// Bounds the log lines that local processes can cause at will by connecting to a service (accepted,
// refused, interrupted, invalidated), per user: at most `linesPerWindow` lines of one uid pass per
// fixed window; the rest are counted, and one summary line says how many were left out, written
// with the first connection line of anyone after that window has run out. The number of users
// followed is bounded too; users past it share one budget. What the service logs of its own
// (leases, forced sleeps, emergencies) never goes through here, and the bound keeps a flood of
// connections far below the journal's rate limit for the whole unit, so a flood cannot push those
// records out either. A pure value: the caller passes the time.
#pragma once

#include "LumivaleCore/FixedWindow.h"

#include <sys/types.h>

#include <cstddef>
#include <map>
#include <optional>
#include <string>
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

    explicit PeerLineBudget(std::size_t linesPerWindow = defaultLinesPerWindow, double window = defaultWindow,
                            std::size_t maxUsers = defaultMaxUsers)
        : linesPerWindow_(linesPerWindow), window_(window), maxUsers_(maxUsers) {}

    // One line caused by a peer of `uid` at `now` (seconds; a clock that goes back starts new
    // windows).
    Admission admit(uid_t uid, double now);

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

    std::size_t linesPerWindow_;
    double window_;
    std::size_t maxUsers_;
    std::map<Key, Budget> users_;
};

} // namespace lumivale
