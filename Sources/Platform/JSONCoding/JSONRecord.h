// The strict record layer over nlohmann-json that every stored or sent record of the system is coded
// through: exact number types, unknown enumeration text refused, enumerations with payloads as
// one-member objects, non-finite numbers refused, and every library exception turned into this
// layer's DecodingError or EncodingError.
//
// Objects keep their keys sorted, which is the order every written record asks for.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace lumivale::json {

using Value = nlohmann::json;

// A record could not be read from its JSON form. The message says what and where.
class DecodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A record could not be written (a non-finite number, text that is not UTF-8).
class EncodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// How a record's dates are written: ISO 8601 text in UTC with whole seconds (the files), or
// seconds since 1970 as a number (the helper's status).
enum class DateCoding { iso8601, secondsSince1970 };

// --- Text ---------------------------------------------------------------------------------------

Value parse(std::string_view text); // DecodingError on malformed JSON or invalid UTF-8
// The same, refusing arrays and objects nested more than `maxDepth` levels (the outermost is level
// 1) while parsing, before anything copies the value: copying and comparing recurse, so a deep value
// from outside could otherwise exhaust the stack.
Value parse(std::string_view text, int maxDepth);
std::string writeCompact(const Value& value); // EncodingError on non-finite numbers or bad UTF-8
std::string writePretty(const Value& value);  // indented by two spaces, one member per line

// --- Exact scalars (`what` names the value in error messages) ------------------------------------

bool asBool(const Value& value, std::string_view what);
std::int64_t asInt64(const Value& value, std::string_view what); // an integral number within range
std::int32_t asInt32(const Value& value, std::string_view what);
double asDouble(const Value& value, std::string_view what); // any JSON number
std::string asString(const Value& value, std::string_view what);
std::vector<std::string> asStringArray(const Value& value, std::string_view what);

// A number to write; EncodingError when it is NaN or infinite.
Value finiteNumber(double number, std::string_view what);

// --- Dates -------------------------------------------------------------------------------------

// "2026-03-01T21:15:00Z". Fractions of a second are dropped (rounded down).
std::string formatISO8601(double secondsSince1970);
// Accepts exactly the form that formatISO8601 writes; absent for anything else.
std::optional<double> parseISO8601(std::string_view text);

Value encodeDate(double secondsSince1970, DateCoding coding);
double decodeDate(const Value& value, DateCoding coding, std::string_view what);

// --- Objects -----------------------------------------------------------------------------------

// Reads the members of one JSON object; DecodingError when the value is not an object.
class ObjectReader {
public:
    ObjectReader(const Value& value, std::string_view recordName);

    // The member's value when it is present and not null.
    const Value* find(std::string_view key) const;
    bool contains(std::string_view key) const; // present, even when null
    // The member's value; DecodingError when it is missing or null.
    const Value& required(std::string_view key) const;

    std::string_view recordName() const { return recordName_; }

private:
    const Value& object_;
    std::string recordName_;
};

// --- Enumerations with payloads ----------------------------------------------------------------

struct CaseMember {
    std::string_view name; // one of the case names given
    const Value* payload;  // the member's value
};

// The one member of an enumeration object whose name is a case name. Members with other names are
// ignored; none or more than one case member is the error "Invalid number of keys found, expected one.".
CaseMember decodeCase(const Value& value, std::span<const std::string_view> caseNames, std::string_view what);

// {"<name>": payload}, the payload an empty object when the case has none.
Value encodeCase(std::string_view name, Value payload = Value::object());

} // namespace lumivale::json
