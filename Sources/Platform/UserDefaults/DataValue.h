// Byte data stored in a preferences domain. JSON has no byte type, so data is a one-member object:
// {"$data": text} when the bytes are UTF-8 text (so a stored JSON record stays readable in the
// file), {"$base64": text} otherwise.
#pragma once

#include "Platform/JSONCoding/JSONRecord.h"

#include <optional>
#include <string>
#include <string_view>

namespace lumivale::defaults {

json::Value dataValue(std::string_view bytes);
// The bytes of a data value; absent for any other value, and for malformed base64.
std::optional<std::string> asData(const json::Value& value);

std::string base64Encoded(std::string_view bytes);
std::optional<std::string> base64Decoded(std::string_view text); // padded standard alphabet only

} // namespace lumivale::defaults
