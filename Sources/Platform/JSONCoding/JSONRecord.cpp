#include "Platform/JSONCoding/JSONRecord.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>

namespace lumivale::json {

namespace {

std::string quoted(std::string_view what) { return "\"" + std::string(what) + "\""; }

[[noreturn]] void typeMismatch(std::string_view expected, const Value& found, std::string_view what) {
    throw DecodingError("Expected to decode " + std::string(expected) + " but found " + std::string(found.type_name()) +
                        " at " + quoted(what) + ".");
}

// nlohmann writes NaN and infinity as null, which would silently change a record's meaning.
void requireFinite(const Value& value) {
    switch (value.type()) {
    case Value::value_t::number_float:
        if (!std::isfinite(value.get<double>())) throw EncodingError("A number that is not finite cannot be written.");
        break;
    case Value::value_t::array:
    case Value::value_t::object:
        for (const auto& element : value) requireFinite(element);
        break;
    default:
        break;
    }
}

std::string write(const Value& value, int indent) {
    requireFinite(value);
    try {
        return value.dump(indent, ' ', false, nlohmann::json::error_handler_t::strict);
    } catch (const std::exception& error) {
        throw EncodingError(std::string("The record cannot be written as JSON: ") + error.what());
    }
}

} // namespace

Value parse(std::string_view text) {
    try {
        return Value::parse(text.begin(), text.end());
    } catch (const std::exception& error) {
        throw DecodingError(std::string("The data is not valid JSON: ") + error.what());
    }
}

Value parse(std::string_view text, int maxDepth) {
    struct TooDeep {};
    const Value::parser_callback_t limit = [maxDepth](int depth, Value::parse_event_t event, Value&) {
        // `depth` counts the containers around the one that starts.
        if ((event == Value::parse_event_t::object_start || event == Value::parse_event_t::array_start) &&
            depth >= maxDepth)
            throw TooDeep{};
        return true;
    };
    try {
        return Value::parse(text.begin(), text.end(), limit);
    } catch (const TooDeep&) {
        throw DecodingError("The data nests arrays and objects deeper than " + std::to_string(maxDepth) + " levels.");
    } catch (const std::exception& error) {
        throw DecodingError(std::string("The data is not valid JSON: ") + error.what());
    }
}

std::string writeCompact(const Value& value) { return write(value, -1); }
std::string writePretty(const Value& value) { return write(value, 2); }

bool asBool(const Value& value, std::string_view what) {
    if (!value.is_boolean()) typeMismatch("Bool", value, what);
    return value.get<bool>();
}

std::int64_t asInt64(const Value& value, std::string_view what) {
    if (value.is_number_integer()) {
        if (value.is_number_unsigned() && value.get<std::uint64_t>() > std::uint64_t(INT64_MAX))
            throw DecodingError("Number at " + quoted(what) + " does not fit in Int64.");
        return value.get<std::int64_t>();
    }
    if (value.is_number_float()) {
        // 20.0 reads as 20; 20.7 and numbers outside the range are refused.
        const double number = value.get<double>();
        if (number != std::trunc(number))
            throw DecodingError("Number " + value.dump() + " at " + quoted(what) + " is not an integer.");
        if (!(number >= -9223372036854775808.0 && number < 9223372036854775808.0))
            throw DecodingError("Number at " + quoted(what) + " does not fit in Int64.");
        return static_cast<std::int64_t>(number);
    }
    typeMismatch("Int64", value, what);
}

std::int32_t asInt32(const Value& value, std::string_view what) {
    const std::int64_t number = asInt64(value, what);
    if (number < std::numeric_limits<std::int32_t>::min() || number > std::numeric_limits<std::int32_t>::max())
        throw DecodingError("Number at " + quoted(what) + " does not fit in Int32.");
    return static_cast<std::int32_t>(number);
}

double asDouble(const Value& value, std::string_view what) {
    if (!value.is_number()) typeMismatch("Double", value, what);
    return value.get<double>();
}

std::string asString(const Value& value, std::string_view what) {
    if (!value.is_string()) typeMismatch("String", value, what);
    return value.get<std::string>();
}

std::vector<std::string> asStringArray(const Value& value, std::string_view what) {
    if (!value.is_array()) typeMismatch("Array<String>", value, what);
    std::vector<std::string> strings;
    strings.reserve(value.size());
    for (const auto& element : value) strings.push_back(asString(element, what));
    return strings;
}

Value finiteNumber(double number, std::string_view what) {
    if (!std::isfinite(number))
        throw EncodingError("Unable to encode " + std::string(std::isnan(number) ? "NaN" : "infinity") + " at " +
                            quoted(what) + ".");
    return Value(number);
}

std::string formatISO8601(double secondsSince1970) {
    // Range-check before converting: a NaN or an out-of-range double converted to time_t is undefined.
    const double floored = std::floor(secondsSince1970);
    std::tm parts{};
    if (!(floored >= -9.2e18 && floored <= 9.2e18)) throw EncodingError("The date cannot be written as ISO 8601.");
    const auto whole = static_cast<std::time_t>(floored);
    if (gmtime_r(&whole, &parts) == nullptr) throw EncodingError("The date cannot be written as ISO 8601.");
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", parts.tm_year + 1900, parts.tm_mon + 1,
                  parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
    return text;
}

std::optional<double> parseISO8601(std::string_view text) {
    // Exactly YYYY-MM-DDTHH:MM:SSZ.
    static constexpr std::string_view shape = "dddd-dd-ddTdd:dd:ddZ";
    if (text.size() != shape.size()) return std::nullopt;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (shape[i] == 'd' ? !digit : text[i] != shape[i]) return std::nullopt;
    }
    auto number = [&](std::size_t at, std::size_t length) {
        int value = 0;
        for (std::size_t i = at; i < at + length; ++i) value = value * 10 + (text[i] - '0');
        return value;
    };
    std::tm parts{};
    parts.tm_year = number(0, 4) - 1900;
    parts.tm_mon = number(5, 2) - 1;
    parts.tm_mday = number(8, 2);
    parts.tm_hour = number(11, 2);
    parts.tm_min = number(14, 2);
    parts.tm_sec = number(17, 2);
    const std::tm given = parts;
    const std::time_t seconds = timegm(&parts);
    // timegm normalises out-of-range fields (February 30th); such a text is not a date.
    if (parts.tm_year != given.tm_year || parts.tm_mon != given.tm_mon || parts.tm_mday != given.tm_mday ||
        parts.tm_hour != given.tm_hour || parts.tm_min != given.tm_min || parts.tm_sec != given.tm_sec)
        return std::nullopt;
    return static_cast<double>(seconds);
}

Value encodeDate(double secondsSince1970, DateCoding coding) {
    if (coding == DateCoding::iso8601) return formatISO8601(secondsSince1970);
    return finiteNumber(secondsSince1970, "date");
}

double decodeDate(const Value& value, DateCoding coding, std::string_view what) {
    if (coding == DateCoding::secondsSince1970) return asDouble(value, what);
    const auto seconds = parseISO8601(asString(value, what));
    if (!seconds) throw DecodingError("Expected date string to be ISO8601-formatted at " + quoted(what) + ".");
    return *seconds;
}

ObjectReader::ObjectReader(const Value& value, std::string_view recordName) : object_(value), recordName_(recordName) {
    if (!value.is_object()) typeMismatch("a " + recordName_ + " object", value, recordName_);
}

const Value* ObjectReader::find(std::string_view key) const {
    const auto member = object_.find(key);
    if (member == object_.end() || member->is_null()) return nullptr;
    return &*member;
}

bool ObjectReader::contains(std::string_view key) const { return object_.find(key) != object_.end(); }

const Value& ObjectReader::required(std::string_view key) const {
    const auto member = object_.find(key);
    if (member == object_.end())
        throw DecodingError("No value associated with key " + quoted(key) + " in " + recordName_ + ".");
    if (member->is_null())
        throw DecodingError("Expected a value for key " + quoted(key) + " in " + recordName_ + " but found null.");
    return *member;
}

CaseMember decodeCase(const Value& value, std::span<const std::string_view> caseNames, std::string_view what) {
    if (!value.is_object()) typeMismatch(std::string(what), value, what);
    std::optional<CaseMember> found;
    int caseMembers = 0;
    for (const auto name : caseNames) {
        const auto member = value.find(name);
        if (member == value.end()) continue;
        ++caseMembers;
        found = CaseMember{name, &*member};
    }
    if (caseMembers != 1) throw DecodingError("Invalid number of keys found, expected one.");
    return *found;
}

Value encodeCase(std::string_view name, Value payload) {
    Value object = Value::object();
    object[std::string(name)] = std::move(payload);
    return object;
}

} // namespace lumivale::json
