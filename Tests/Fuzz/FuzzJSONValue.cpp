// libFuzzer target: JSONValue parsing on arbitrary bytes.
// Checks: a failure names one of the parser's messages at an offset inside the input; a success
// prints to text that parses back to an equal value and prints identically; every document that
// nlohmann-json accepts is accepted too, up to our depth limit and except for a leading byte order
// mark (ours is more lenient otherwise: it takes leading zeros).
#include "LumivaleIntegrations/JSONValue.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using lumivale::JSONValue;

namespace {

constexpr std::array<std::string_view, 17> messages{"unexpected end",      "unexpected character",
                                                    "trailing characters", "nesting too deep",
                                                    "expected key",        "expected ':'",
                                                    "expected '}'",        "expected ']'",
                                                    "expected true",       "expected false",
                                                    "expected null",       "bad number",
                                                    "unterminated string", "control character in string",
                                                    "unterminated escape", "bad escape",
                                                    "bad \\u escape"};
constexpr std::array<std::string_view, 4> stringMessages{"lone high surrogate",
                                                         "high surrogate not followed by low surrogate",
                                                         "lone low surrogate", "invalid UTF-8 in string"};

void check(bool condition) {
    if (!condition) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    JSONValue value;
    try {
        value = JSONValue::parse(text);
    } catch (const JSONValue::ParseError& error) {
        check(error.offset() >= 0 && static_cast<std::size_t>(error.offset()) <= size);
        const bool known =
            std::find(messages.begin(), messages.end(), error.message()) != messages.end() ||
            std::find(stringMessages.begin(), stringMessages.end(), error.message()) != stringMessages.end();
        check(known);
        // nlohmann-json reads a NUL byte as the end of the input and skips a leading byte order
        // mark (which this parser refuses on purpose), so such inputs cannot be compared.
        const bool byteOrderMark = text.starts_with("\xEF\xBB\xBF");
        if (error.message() != "nesting too deep" && text.find('\0') == std::string_view::npos && !byteOrderMark)
            check(!nlohmann::json::accept(text));
        return 0;
    }
    const std::string printed = value.prettyPrinted();
    const JSONValue reparsed = JSONValue::parse(printed);
    check(reparsed == value);
    check(reparsed.prettyPrinted() == printed);
    return 0;
}
