#include "LumivaleCore/LeaseCoding.h"

#include "LumivaleCore/MonotonicInstantCoding.h"

namespace lumivale {

json::Value toJSON(const Lease& lease) {
    json::Value object = json::Value::object();
    object["clientID"] = lease.clientID;
    object["owner"] = lease.owner;
    object["reason"] = lease.reason;
    object["acquiredAt"] = encodeMonotonicInstant(lease.acquiredAt, "acquiredAt");
    object["expiresAt"] = encodeMonotonicInstant(lease.expiresAt, "expiresAt");
    return object;
}

Lease leaseFromJSON(const json::Value& value) {
    const json::ObjectReader reader(value, "Lease");
    return Lease{
        .clientID = json::asString(reader.required("clientID"), "clientID"),
        .owner = json::asInt32(reader.required("owner"), "owner"),
        .reason = json::asString(reader.required("reason"), "reason"),
        .acquiredAt = decodeMonotonicInstant(reader.required("acquiredAt"), "acquiredAt"),
        .expiresAt = decodeMonotonicInstant(reader.required("expiresAt"), "expiresAt"),
    };
}

} // namespace lumivale
