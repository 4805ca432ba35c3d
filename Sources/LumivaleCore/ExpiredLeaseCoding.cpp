#include "LumivaleCore/ExpiredLeaseCoding.h"

#include "LumivaleCore/MonotonicInstantCoding.h"

namespace lumivale {

json::Value toJSON(const ExpiredLease& lease) {
    json::Value object = json::Value::object();
    object["clientID"] = lease.clientID;
    object["owner"] = lease.owner;
    object["reason"] = lease.reason;
    object["expiredAt"] = encodeMonotonicInstant(lease.expiredAt, "expiredAt");
    return object;
}

ExpiredLease expiredLeaseFromJSON(const json::Value& value) {
    const json::ObjectReader reader(value, "ExpiredLease");
    return ExpiredLease{
        .clientID = json::asString(reader.required("clientID"), "clientID"),
        .owner = json::asInt32(reader.required("owner"), "owner"),
        .reason = json::asString(reader.required("reason"), "reason"),
        .expiredAt = decodeMonotonicInstant(reader.required("expiredAt"), "expiredAt"),
    };
}

} // namespace lumivale
