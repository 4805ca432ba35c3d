#include "LumivaleCore/HandOverRecord.h"

#include "LumivaleCore/LeaseBook.h"
#include "Platform/JSONCoding/JSONRecord.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <tuple>

namespace lumivale {

namespace {
constexpr int maxDepth = 4;

std::optional<MonotonicInstant> instant(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) return std::nullopt;
    return MonotonicInstant{seconds};
}
} // namespace

std::vector<CarriedLease> HandOverRecord::bounded(std::vector<CarriedLease> leases) {
    if (leases.size() <= maxEntries) return leases;
    // The clients whose leases were taken or renewed last are the likeliest to come back.
    const auto unnamed = std::stable_partition(leases.begin(), leases.end(),
                                               [](const CarriedLease& lease) { return !lease.clientID.empty(); });
    std::stable_sort(leases.begin(), unnamed,
                     [](const CarriedLease& a, const CarriedLease& b) { return a.until > b.until; });
    const auto named = std::min<std::ptrdiff_t>(unnamed - leases.begin(), maxEntries - 1);
    const auto folded = leases.begin() + named;
    const CarriedLease together{
        .until = std::max_element(folded, leases.end(), [](const CarriedLease& a, const CarriedLease& b) {
                     return a.until < b.until;
                 })->until};
    leases.erase(folded, leases.end());
    leases.push_back(together);
    return leases;
}

std::string HandOverRecord::encoded(const std::vector<CarriedLease>& leases) {
    json::Value list = json::Value::array();
    for (const CarriedLease& lease : bounded(leases)) {
        json::Value entry = json::Value::object();
        entry["clientID"] = lease.clientID;
        entry["owner"] = lease.owner;
        entry["until"] = json::finiteNumber(lease.until.seconds, "until");
        list.push_back(std::move(entry));
    }
    json::Value record = json::Value::object();
    record["leases"] = std::move(list);
    return json::writeCompact(record);
}

bool HandOverRecord::staysTrue(std::vector<CarriedLease> recorded, std::vector<CarriedLease> leases) {
    if (recorded.size() != leases.size()) return false;
    const auto order = [](const CarriedLease& a, const CarriedLease& b) {
        return std::tie(a.clientID, a.owner, a.until) < std::tie(b.clientID, b.owner, b.until);
    };
    std::sort(recorded.begin(), recorded.end(), order);
    std::sort(leases.begin(), leases.end(), order);
    return std::equal(
        recorded.begin(), recorded.end(), leases.begin(), [](const CarriedLease& entry, const CarriedLease& lease) {
            return entry.clientID == lease.clientID && entry.owner == lease.owner && entry.until >= lease.until;
        });
}

std::optional<std::vector<CarriedLease>> HandOverRecord::decoded(std::string_view text) {
    try {
        const json::Value record = json::parse(text, maxDepth);
        if (record.is_number()) {
            const auto until = instant(json::asDouble(record, "until"));
            if (!until) return std::nullopt;
            return std::vector<CarriedLease>{CarriedLease{.until = *until}};
        }
        const json::ObjectReader reader(record, "hand-over record");
        const json::Value& list = reader.required("leases");
        if (!list.is_array() || list.size() > maxEntries) return std::nullopt;
        std::vector<CarriedLease> leases;
        for (const json::Value& entry : list) {
            const json::ObjectReader fields(entry, "carried lease");
            CarriedLease lease{.clientID = json::asString(fields.required("clientID"), "clientID"),
                               .owner = json::asInt32(fields.required("owner"), "owner")};
            const auto until = instant(json::asDouble(fields.required("until"), "until"));
            const bool named =
                LeaseBook::isValidClientID(lease.clientID, LeaseBook::Limits::defaults().maxClientIDLength);
            if (!until || (!named && !lease.clientID.empty())) return std::nullopt;
            lease.until = *until;
            leases.push_back(std::move(lease));
        }
        return leases;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace lumivale
