/*
 * Pins down how strict the JSON layer is on the way in and on the way out. Text is parsed into a
 * Value, which the typed readers, decodeCase and ObjectReader then take apart; the writers turn a
 * Value back into text. Input that does not fit throws DecodingError, and a value that cannot be
 * written throws EncodingError. parseISO8601 instead returns nullopt for bad text, and decodeDate
 * reports such text as a DecodingError.
 */
#include "Platform/JSONCoding/JSONRecord.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace lumivale::json {
namespace {

TEST(JSONRecord, IntegersAreExact) {
    EXPECT_EQ(asInt64(parse("20"), "n"), 20);
    // What counts is the value, not the spelling: 20.0 is whole and accepted, while 20.7 below is
    // refused rather than cut to 20.
    EXPECT_EQ(asInt64(parse("20.0"), "n"), 20);
    EXPECT_EQ(asInt64(parse("-9223372036854775808"), "n"), INT64_MIN);
    EXPECT_THROW(asInt64(parse("20.7"), "n"), DecodingError);
    // One more than INT64_MAX: it must be refused, not wrapped to a negative number or rounded
    // into range.
    EXPECT_THROW(asInt64(parse("9223372036854775808"), "n"), DecodingError);
    EXPECT_THROW(asInt64(parse("1e300"), "n"), DecodingError);
    EXPECT_THROW(asInt64(parse("\"20\""), "n"), DecodingError);
    EXPECT_THROW(asInt64(parse("true"), "n"), DecodingError);
    EXPECT_THROW(asInt32(parse("2147483648"), "n"), DecodingError);
    EXPECT_EQ(asInt32(parse("-2147483648"), "n"), INT32_MIN);
    EXPECT_DOUBLE_EQ(asDouble(parse("20"), "d"), 20.0);
    EXPECT_THROW(asDouble(parse("null"), "d"), DecodingError);
    EXPECT_THROW(asStringArray(parse("[\"a\", 1]"), "list"), DecodingError);
}

TEST(JSONRecord, MalformedTextAndInvalidUTF8AreDecodingErrors) {
    EXPECT_THROW(parse("{"), DecodingError);
    EXPECT_THROW(parse(""), DecodingError);
    EXPECT_THROW(parse("\"\xff\""), DecodingError);
    // The byte c3 opens a two-byte UTF-8 sequence, and the string ends before the second byte.
    EXPECT_THROW(writeCompact(Value("\xc3")), EncodingError);
}

TEST(JSONRecord, NonFiniteNumbersAreNeverWritten) {
    EXPECT_THROW(finiteNumber(std::nan(""), "x"), EncodingError);
    EXPECT_THROW(finiteNumber(std::numeric_limits<double>::infinity(), "x"), EncodingError);
    Value nested = Value::object();
    // The infinity goes in without passing finiteNumber, so the writers have to find it
    // themselves, even inside a nested list.
    nested["list"] = Value::array({1.0, std::numeric_limits<double>::infinity()});
    EXPECT_THROW(writeCompact(nested), EncodingError);
    EXPECT_THROW(writePretty(nested), EncodingError);
}

TEST(JSONRecord, WritesSortedKeys) {
    Value object = Value::object();
    object["zeta"] = 1;
    object["alpha"] = Value::object();
    EXPECT_EQ(writeCompact(object), R"({"alpha":{},"zeta":1})");
    EXPECT_EQ(writePretty(object), "{\n  \"alpha\": {},\n  \"zeta\": 1\n}");
}

TEST(JSONRecord, ISO8601DatesInUTCWithWholeSeconds) {
    EXPECT_EQ(formatISO8601(1772399700), "2026-03-01T21:15:00Z");
    EXPECT_EQ(formatISO8601(1772399700.9), "2026-03-01T21:15:00Z");
    // Seconds are rounded down, not towards zero: -0.5 becomes -1, the last second of 1969.
    // Cutting off the fraction would give 1970-01-01T00:00:00Z.
    EXPECT_EQ(formatISO8601(-0.5), "1969-12-31T23:59:59Z");
    // 1e18 would fit a 64-bit integer, but lies billions of years ahead, far beyond a four-digit
    // year.
    for (double unwritable : {std::nan(""), std::numeric_limits<double>::infinity(), 1e300, -1e300, 1e18})
        EXPECT_THROW(encodeDate(unwritable, DateCoding::iso8601), EncodingError) << unwritable;
    EXPECT_EQ(parseISO8601("2026-03-01T21:15:00Z"), 1772399700.0);
    // Just one spelling is read: even the offset +00:00, equal to Z, is refused, and so is a day
    // that does not exist, such as 30 February.
    for (const char* bad : {"2026-03-01T21:15:00.5Z", "2026-03-01T21:15:00+00:00", "2026-02-30T00:00:00Z",
                            "2026-03-01 21:15:00Z", "2026-3-01T21:15:00Z", ""})
        EXPECT_EQ(parseISO8601(bad), std::nullopt) << bad;
    EXPECT_EQ(decodeDate(Value(12.5), DateCoding::secondsSince1970, "d"), 12.5);
    EXPECT_THROW(decodeDate(Value("2026-03-01T21:15:00.5Z"), DateCoding::iso8601, "d"), DecodingError);
}

TEST(JSONRecord, EnumerationCasesNeedExactlyOneCaseMember) {
    static constexpr std::string_view names[] = {"userStopped", "autoIdle", "batteryFloor"};
    // "other" is not among the names, so it does not count as a second case.
    const Value reason = parse(R"({"batteryFloor":{"_0":15},"other":1})");
    const auto found = decodeCase(reason, names, "reason");
    EXPECT_EQ(found.name, "batteryFloor");
    EXPECT_EQ(*found.payload, parse(R"({"_0":15})"));
    for (const char* bad : {R"({"userStopped":{},"autoIdle":{}})", "{}", R"({"nothing":{}})", "[]"}) {
        try {
            decodeCase(parse(bad), names, "reason");
            ADD_FAILURE() << bad;
        } catch (const DecodingError& error) {
            // An array fails for not being an object, so the message about the number of keys is
            // not expected of it.
            if (std::string(bad) != "[]") {
                EXPECT_STREQ(error.what(), "Invalid number of keys found, expected one.");
            }
        }
    }
    EXPECT_EQ(encodeCase("userStopped"), parse(R"({"userStopped":{}})"));
}

TEST(JSONRecord, ObjectReaderTellsMissingFromNull) {
    const Value value = parse(R"({"a":null,"b":2})");
    ObjectReader reader(value, "Record");
    // find gives nullptr for a null member as for a missing one; contains tells the two apart, and
    // required refuses both.
    EXPECT_EQ(reader.find("a"), nullptr);
    EXPECT_TRUE(reader.contains("a"));
    EXPECT_FALSE(reader.contains("c"));
    EXPECT_EQ(*reader.find("b"), 2);
    EXPECT_THROW(reader.required("a"), DecodingError);
    EXPECT_THROW(reader.required("c"), DecodingError);
    EXPECT_THROW(ObjectReader(parse("[]"), "Record"), DecodingError);
}

} // namespace
} // namespace lumivale::json
