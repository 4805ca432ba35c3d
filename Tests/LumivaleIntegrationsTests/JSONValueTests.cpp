#include "LumivaleIntegrations/JSONValue.h"

#include "HookTestSupport.h"

#include <gtest/gtest.h>

namespace lumivale {
namespace {

using testing::testData;

JSONValue::ParseError parseError(std::string_view text) {
    try {
        JSONValue::parse(text);
    } catch (const JSONValue::ParseError& error) {
        return error;
    }
    ADD_FAILURE() << "parsed: " << text;
    return JSONValue::ParseError(-1, "parsed");
}

TEST(JSONValueParse, ErrorsStopAtTheDocumentedOffset) {
    struct Case {
        std::string input;
        std::int64_t offset;
        std::string message;
    };
    const std::string deepNumber = std::string(256, '[') + "1" + std::string(256, ']');
    const std::string deepEmpty = std::string(257, '[') + std::string(257, ']');
    const std::vector<Case> cases{
        {"", 0, "unexpected end"},
        {" \t\r\n", 4, "unexpected end"},
        {"\xEF\xBB\xBF{}", 0, "unexpected character"},
        {"[1,]", 3, "unexpected character"},
        {"{\"a\":1,}", 7, "expected key"},
        {"{", 1, "expected key"},
        {"{1:2}", 1, "expected key"},
        {"1 2", 2, "trailing characters"},
        {"truex", 4, "trailing characters"},
        {"{}}", 2, "trailing characters"},
        {"[", 1, "unexpected end"},
        {"[1", 2, "unexpected end"},
        {"{\"a\":1", 6, "unexpected end"},
        {"{\"a\":", 5, "unexpected end"},
        {"{\"a\" 1}", 5, "expected ':'"},
        {"{\"a\"", 4, "expected ':'"},
        {"{\"a\":1 2}", 7, "expected '}'"},
        {"[1 2]", 3, "expected ']'"},
        {"tru", 0, "expected true"},
        {"[nul]", 1, "expected null"},
        {"fals", 0, "expected false"},
        {"-", 1, "bad number"},
        {"-a", 1, "bad number"},
        {"1.", 2, "bad number"},
        {"1.e5", 2, "bad number"},
        {"1e+", 3, "bad number"},
        {"1E", 2, "bad number"},
        {"+1", 0, "unexpected character"},
        {"\"abc", 4, "unterminated string"},
        {"\"a\tb\"", 3, "control character in string"},
        {"\"\\", 2, "unterminated escape"},
        {"\"\\x\"", 3, "bad escape"},
        {"\"\\u+123\"", 3, "bad \\u escape"},
        {"\"\\u12\"", 3, "bad \\u escape"},
        {"\"\\u12", 3, "bad \\u escape"},
        {"\"\\uD83D\"", 7, "lone high surrogate"},
        {"\"\\uD83D\\n\"", 7, "lone high surrogate"},
        {"\"\\uD83D\\u0041\"", 13, "high surrogate not followed by low surrogate"},
        {"\"\\uD83D\\uD83D\"", 13, "high surrogate not followed by low surrogate"},
        {"\"\\uDE00\"", 7, "lone low surrogate"},
        {"\"\xC3\"", 3, "invalid UTF-8 in string"},
        {"\"\xED\xA0\x80\"", 5, "invalid UTF-8 in string"}, // an encoded surrogate
        {"\"\xC0\xAF\"", 4, "invalid UTF-8 in string"},     // an overlong form
        {"\"\xC3\\u00e9\"", 9, "invalid UTF-8 in string"},  // a raw lead byte before an escape
        {deepNumber, 256, "nesting too deep"},
        {deepEmpty, 256, "nesting too deep"},
    };
    for (const auto& c : cases) {
        const auto error = parseError(c.input);
        EXPECT_EQ(error, JSONValue::ParseError(c.offset, c.message))
            << "input: " << c.input << "\ngot " << error.description();
    }
}

TEST(JSONValueParse, ErrorDescription) {
    EXPECT_EQ(parseError("[1,]").description(), "invalid JSON at byte 3: unexpected character");
}

TEST(JSONValueParse, AcceptedDocuments) {
    EXPECT_EQ(JSONValue::parse("01"), JSONValue::number("01"));
    EXPECT_EQ(JSONValue::parse(" -00 "), JSONValue::number("-00"));
    EXPECT_EQ(JSONValue::parse("1E+3"), JSONValue::number("1E+3"));
    EXPECT_EQ(JSONValue::parse("\"x\""), JSONValue::string("x"));
    EXPECT_EQ(JSONValue::parse("null"), JSONValue::null());
    EXPECT_EQ(JSONValue::parse("\"\\ud83d\\ude00\""), JSONValue::string("\xF0\x9F\x98\x80"));
    EXPECT_EQ(JSONValue::parse("\"\\u0000\""), JSONValue::string(std::string(1, '\0')));
    EXPECT_EQ(JSONValue::parse("\"\x7F \xC3\xA9\""), JSONValue::string("\x7F \xC3\xA9"));
    const std::string deepEmpty = std::string(256, '[') + std::string(256, ']');
    EXPECT_NO_THROW(JSONValue::parse(deepEmpty));
    const std::vector<std::uint8_t> bytes{'{', '"', 'a', '"', ':', '[', ']', '}'};
    EXPECT_EQ(JSONValue::parse(std::span<const std::uint8_t>(bytes)), JSONValue::object({{"a", JSONValue::array()}}));
}

TEST(JSONValueWrite, GoldenLayout) {
    const auto value = JSONValue::parse(testData("layout-input.json"));
    EXPECT_EQ(value.prettyPrinted(), testData("layout-expected.json"));
}

TEST(JSONValueWrite, ParsePrintParseIsStable) {
    for (const char* name : {"layout-input.json", "claude-foreign.json", "claude-repair.json", "droid-foreign.json"}) {
        SCOPED_TRACE(name);
        const auto first = JSONValue::parse(testData(name));
        const auto printed = first.prettyPrinted();
        const auto second = JSONValue::parse(printed);
        EXPECT_EQ(second, first);
        EXPECT_EQ(second.prettyPrinted(), printed);
    }
}

TEST(JSONValueWrite, Scalars) {
    struct Case {
        JSONValue value;
        std::string text;
    };
    const std::vector<Case> cases{
        {JSONValue::string("\x1B"), "\"\\u001b\"\n"},
        {JSONValue::string(std::string("\0\x1F", 2)), "\"\\u0000\\u001f\"\n"},
        {JSONValue::string("/ \x7F \xE2\x80\xA8"), "\"/ \x7F \xE2\x80\xA8\"\n"},
        {JSONValue::string("\"\\\b\f\n\r\t"), "\"\\\"\\\\\\b\\f\\n\\r\\t\"\n"},
        {JSONValue::number("1.50"), "1.50\n"},
        {JSONValue::boolean(false), "false\n"},
        {JSONValue::null(), "null\n"},
        {JSONValue::object(), "{}\n"},
        {JSONValue::array(), "[]\n"},
        // Texts made in code that are not UTF-8 are written with U+FFFD, so the output parses.
        {JSONValue::string("a\xFF"
                           "b\xE2\x82"),
         "\"a\xEF\xBF\xBD"
         "b\xEF\xBF\xBD\"\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.value.prettyPrinted(), c.text);
        EXPECT_NO_THROW(JSONValue::parse(c.value.prettyPrinted()));
    }
    // Every one-letter escape reads back, "\/" among them, which the writer never needs.
    EXPECT_EQ(JSONValue::parse(R"("\"\\\/\b\f\n\r\t")"), JSONValue::string("\"\\/\b\f\n\r\t"));
    const auto example = JSONValue::object(
        {{"a", JSONValue::array({JSONValue::number("1"), JSONValue::boolean(true)})}, {"b", JSONValue::object()}});
    EXPECT_EQ(example.prettyPrinted(), "{\n  \"a\": [\n    1,\n    true\n  ],\n  \"b\": {}\n}\n");
}

TEST(JSONValueEdit, DuplicateKeysLookupSetRemove) {
    auto value = JSONValue::parse(R"({"a":1,"b":true,"a":2})");
    ASSERT_NE(value.find("a"), nullptr);
    EXPECT_EQ(*value.find("a"), JSONValue::number("2"));
    EXPECT_EQ(value.find("c"), nullptr);

    value.set("a", JSONValue::number("3"));
    EXPECT_EQ(value, JSONValue::parse(R"({"a":1,"b":true,"a":3})"));
    value.set("c", JSONValue::null());
    EXPECT_EQ(value, JSONValue::parse(R"({"a":1,"b":true,"a":3,"c":null})"));
    value.remove("a");
    EXPECT_EQ(value, JSONValue::parse(R"({"b":true,"c":null})"));
    value.remove("b");
    value.remove("c");
    EXPECT_EQ(value.prettyPrinted(), "{}\n");
}

TEST(JSONValueEdit, KeysMatchByCanonicalEquivalence) {
    // "é" precomposed and as "e" with a combining acute accent.
    auto value = JSONValue::parse("{\"caf\xC3\xA9\":1}");
    ASSERT_NE(value.find("cafe\xCC\x81"), nullptr);
    value.set("cafe\xCC\x81", JSONValue::number("2"));
    EXPECT_EQ(value.objectMembers()->size(), 1u);
    EXPECT_EQ(value.objectMembers()->front().key, "caf\xC3\xA9");         // the stored key keeps its bytes
    EXPECT_EQ(JSONValue::string("\xE2\x84\xAA"), JSONValue::string("K")); // the Kelvin sign
}

TEST(JSONValueEdit, NonObjectsIgnoreEdits) {
    for (auto value : {JSONValue::array({JSONValue::null()}), JSONValue::string("a"), JSONValue::number("1")}) {
        const auto before = value;
        value.set("a", JSONValue::null());
        value.remove("a");
        EXPECT_EQ(value, before);
        EXPECT_EQ(value.find("a"), nullptr);
        EXPECT_FALSE(value.isObject());
    }
}

TEST(JSONValueEquality, OrderKindsAndNumberTexts) {
    EXPECT_NE(JSONValue::number("1.0"), JSONValue::number("1"));
    EXPECT_NE(JSONValue::parse(R"({"a":1,"b":2})"), JSONValue::parse(R"({"b":2,"a":1})"));
    EXPECT_NE(JSONValue::parse(R"({"a":1})"), JSONValue::parse(R"({"a":1,"a":1})"));
    EXPECT_NE(JSONValue::string("1"), JSONValue::number("1"));
    EXPECT_NE(JSONValue::parse("[1,2]"), JSONValue::parse("[2,1]"));
    EXPECT_EQ(JSONValue::parse(" [ 1 , {\"a\" : null} ] "), JSONValue::parse("[1,{\"a\":null}]"));
    EXPECT_EQ(JSONValue::parse("\"\\u00e9\\/\""), JSONValue::string("\xC3\xA9/"));
}

TEST(JSONValueAccessors, OnlyTheMatchingKind) {
    const auto array = JSONValue::parse("[1]");
    const auto text = JSONValue::parse("\"x\"");
    const auto number = JSONValue::parse("1");
    ASSERT_NE(array.arrayValue(), nullptr);
    EXPECT_EQ(array.arrayValue()->size(), 1u);
    EXPECT_EQ(text.arrayValue(), nullptr);
    ASSERT_NE(text.stringValue(), nullptr);
    EXPECT_EQ(*text.stringValue(), "x");
    EXPECT_EQ(number.stringValue(), nullptr);
    EXPECT_EQ(number.kind(), JSONValue::Kind::number);
}

} // namespace
} // namespace lumivale
