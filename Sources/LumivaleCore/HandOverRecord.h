// The record a helper process keeps beside its stored sleep lock, so that the next process knows
// which clients the lock stands for and until when: {"leases":[{"clientID":…,"owner":…,"until":…}]},
// instants in CLOCK_BOOTTIME seconds. A bare number, which earlier versions recorded, stands for
// one unnamed hold until then.
#pragma once

#include "LumivaleCore/CarriedLease.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumivale {

struct HandOverRecord {
    // The writer and the reader of the record share it, so that what is written is always read:
    // six full lease books, so that a chain of restarts within the longest time-to-live, each
    // leaving a book of clients that are still away, stays named. A record of as many entries of
    // the longest client IDs stays well within what the store reads back (16 KiB).
    static constexpr std::size_t maxEntries = 96;

    // At most maxEntries leases, in order while they fit. Beyond, the leases that end last keep
    // their names and the rest hold together as one unnamed lease until the latest of them (with
    // any unnamed lease among them): no lease loses time, but no returning client can end those.
    static std::vector<CarriedLease> bounded(std::vector<CarriedLease> leases);
    // The record of bounded(leases).
    static std::string encoded(const std::vector<CarriedLease>& leases);
    // Absent for anything that is not such a record: malformed, an entry with a client ID the
    // lease book would refuse, an instant that is negative or not finite, too many entries.
    static std::optional<std::vector<CarriedLease>> decoded(std::string_view text);

    // Whether a record written for `recorded` still tells the truth about `leases`, what the
    // setting stands for now with their true deadlines: the same clients, and none recorded to end
    // before its lease does. One recorded to end later is true: a record says "until at least".
    static bool staysTrue(std::vector<CarriedLease> recorded, std::vector<CarriedLease> leases);
};

} // namespace lumivale
