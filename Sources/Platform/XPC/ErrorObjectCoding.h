// ErrorObject in JSON: {"code":3,"description":"…","domain":"…"}; "description" is left out when
// absent.
#pragma once

#include "Platform/JSONCoding/JSONRecord.h"
#include "Platform/XPC/ErrorObject.h"

namespace lumivale::xpc {

json::Value encodeErrorObject(const ErrorObject& error);
// Throws json::DecodingError.
ErrorObject decodeErrorObject(const json::Value& value);

} // namespace lumivale::xpc
