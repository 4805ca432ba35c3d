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
    // More entries than two full lease books is no record of ours.
    static constexpr std::size_t maxEntries = 64;

    static std::string encoded(const std::vector<CarriedLease>& leases);
    // Absent for anything that is not such a record: malformed, an entry with a client ID the
    // lease book would refuse, an instant that is negative or not finite, too many entries.
    static std::optional<std::vector<CarriedLease>> decoded(std::string_view text);
};

} // namespace lumivale
