#include "LumivaleCore/ExpiredLease.h"

#include "LumivaleCore/MonotonicInstantCoding.h"

namespace lumivale {

json::Value ExpiredLease::toJSON() const {
    json::Value object = json::Value::object();
    object["clientID"] = clientID;
    object["owner"] = owner;
    object["reason"] = reason;
    object["expiredAt"] = encodeMonotonicInstant(expiredAt, "expiredAt");
    return object;
}

ExpiredLease ExpiredLease::fromJSON(const json::Value& value) {
    const json::ObjectReader reader(value, "ExpiredLease");
    return ExpiredLease{
        .clientID = json::asString(reader.required("clientID"), "clientID"),
        .owner = json::asInt32(reader.required("owner"), "owner"),
        .reason = json::asString(reader.required("reason"), "reason"),
        .expiredAt = decodeMonotonicInstant(reader.required("expiredAt"), "expiredAt"),
    };
}

} // namespace lumivale
