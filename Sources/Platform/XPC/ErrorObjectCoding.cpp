#include "Platform/XPC/ErrorObjectCoding.h"

namespace lumivale::xpc {

json::Value encodeErrorObject(const ErrorObject& error) {
    json::Value object = json::Value::object();
    object["domain"] = error.domain;
    object["code"] = error.code;
    if (error.description) object["description"] = *error.description;
    return object;
}

ErrorObject decodeErrorObject(const json::Value& value) {
    const json::ObjectReader reader(value, "error");
    ErrorObject error;
    error.domain = json::asString(reader.required("domain"), "domain");
    error.code = json::asInt64(reader.required("code"), "code");
    if (const auto* description = reader.find("description"))
        error.description = json::asString(*description, "description");
    return error;
}

} // namespace lumivale::xpc
