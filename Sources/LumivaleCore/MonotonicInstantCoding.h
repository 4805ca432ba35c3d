// MonotonicInstant in JSON records: {"seconds": number}.
#pragma once

#include "LumivaleCore/MonotonicInstant.h"
#include "Platform/JSONCoding/JSONRecord.h"

#include <string_view>

namespace lumivale {

inline json::Value encodeMonotonicInstant(MonotonicInstant instant, std::string_view what) {
    json::Value object = json::Value::object();
    object["seconds"] = json::finiteNumber(instant.seconds, what);
    return object;
}

inline MonotonicInstant decodeMonotonicInstant(const json::Value& value, std::string_view what) {
    const json::ObjectReader reader(value, what);
    return MonotonicInstant{json::asDouble(reader.required("seconds"), "seconds")};
}

} // namespace lumivale
