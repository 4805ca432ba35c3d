// A string-valued enumeration in a JSON record: its raw text; any other text fails the record.
#pragma once

#include "Platform/JSONCoding/JSONRecord.h"
#include "Platform/JSONCoding/StringEnum.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace lumivale::json {

template <class E, std::size_t N>
E decodeEnum(const Value& value, const std::array<EnumText<E>, N>& table, std::string_view typeName,
             std::string_view what) {
    const auto text = asString(value, what);
    const auto decoded = enumFromText(table, text);
    if (!decoded)
        throw DecodingError("Cannot initialize " + std::string(typeName) + " from invalid String value " + text);
    return *decoded;
}

} // namespace lumivale::json
