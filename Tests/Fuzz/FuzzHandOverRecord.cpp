// libFuzzer target: the helper's reading of the hand-over record that the previous helper process
// left in the service manager's store, which a root process must treat as outside input.
// Checks: reading never throws; a record that is read holds at most maxEntries leases and is written
// back to a record that reads the same; written twice over, past the limit, it is still read, at
// most maxEntries leases, with every lease held under its own name or the unnamed one, as long.
#include "LumivaleCore/HandOverRecord.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

using namespace lumivale;

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

bool holds(const std::vector<CarriedLease>& record, const CarriedLease& lease) {
    return std::any_of(record.begin(), record.end(), [&](const CarriedLease& entry) {
        const bool same = entry.clientID == lease.clientID && entry.owner == lease.owner;
        return (same || entry.clientID.empty()) && entry.until >= lease.until;
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto leases = HandOverRecord::decoded(text);
    if (!leases) return 0;
    check(leases->size() <= HandOverRecord::maxEntries);
    check(HandOverRecord::decoded(HandOverRecord::encoded(*leases)) == leases);

    std::vector<CarriedLease> twice = *leases;
    twice.insert(twice.end(), leases->begin(), leases->end());
    const auto folded = HandOverRecord::decoded(HandOverRecord::encoded(twice));
    check(folded && folded->size() <= HandOverRecord::maxEntries);
    for (const CarriedLease& lease : twice) check(holds(*folded, lease));
    return 0;
}
