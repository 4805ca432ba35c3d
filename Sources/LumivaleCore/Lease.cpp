#include "LumivaleCore/Lease.h"

#include "LumivaleCore/MonotonicInstantCoding.h"

namespace lumivale {

json::Value Lease::toJSON() const {
    json::Value object = json::Value::object();
    object["clientID"] = clientID;
    object["owner"] = owner;
    object["reason"] = reason;
    object["acquiredAt"] = encodeMonotonicInstant(acquiredAt, "acquiredAt");
    object["expiresAt"] = encodeMonotonicInstant(expiresAt, "expiresAt");
    return object;
}

Lease Lease::fromJSON(const json::Value& value) {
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
