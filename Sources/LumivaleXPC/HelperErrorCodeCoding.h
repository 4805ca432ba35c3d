// HelperErrorCode in JSON: the raw integer; decoding throws json::DecodingError for any other value.
#pragma once

#include "LumivaleXPC/HelperErrorCode.h"
#include "Platform/JSONCoding/JSONRecord.h"

#include <string_view>

namespace lumivale {

json::Value encodeHelperErrorCode(HelperErrorCode code);
HelperErrorCode decodeHelperErrorCode(const json::Value& value, std::string_view what);

} // namespace lumivale
