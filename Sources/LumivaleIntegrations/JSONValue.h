// A JSON document model for files that belong to other programs: objects keep their members in
// source order with duplicate keys, numbers keep their exact source text, and the writer emits one
// fixed pretty layout. Parsing, writing and editing never reorder, merge or reformat content.
#pragma once

#include <cstdint>
#include <exception>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace lumivale {

struct JSONMember;

class JSONValue {
public:
    enum class Kind { object, array, string, number, boolean, null };

    using Object = std::vector<JSONMember>;
    using Array = std::vector<JSONValue>;

    // Where and why parsing stopped. `offset` is a byte offset into the UTF-8 input.
    class ParseError : public std::exception {
    public:
        ParseError(std::int64_t offset, std::string message);
        std::int64_t offset() const { return offset_; }
        const std::string& message() const { return message_; }
        // "invalid JSON at byte <offset>: <message>"
        const std::string& description() const { return description_; }
        const char* what() const noexcept override { return description_.c_str(); }
        friend bool operator==(const ParseError& a, const ParseError& b) {
            return a.offset_ == b.offset_ && a.message_ == b.message_;
        }

    private:
        std::int64_t offset_;
        std::string message_;
        std::string description_;
    };

    // Values nested deeper than this many containers are refused by the parser.
    static constexpr int maximumDepth = 255;

    JSONValue(); // null
    // (Overloads rather than default arguments: the member type is incomplete here.)
    static JSONValue object();
    static JSONValue object(Object members);
    static JSONValue array();
    static JSONValue array(Array elements);
    static JSONValue string(std::string text);
    // The text is kept as given; the parser only produces valid JSON number texts.
    static JSONValue number(std::string text);
    static JSONValue boolean(bool value);
    static JSONValue null();

    // A complete document; throws ParseError.
    static JSONValue parse(std::string_view text);
    static JSONValue parse(std::span<const std::uint8_t> bytes);

    // The document in the writer's layout (two-space indentation), ending with one line feed.
    // Texts that are not valid UTF-8 are written with U+FFFD in place of the ill-formed bytes, so
    // the output always parses.
    std::string prettyPrinted() const;

    Kind kind() const;
    bool isObject() const { return kind() == Kind::object; }

    // The value of the last member whose key is the same text; null when there is none or this is
    // not an object. The pointer lives as long as this value is not changed.
    const JSONValue* find(std::string_view key) const;
    // On an object: the last member with the key gets the value in its place (earlier duplicates
    // stay), or a member is appended. Nothing happens on other kinds.
    void set(std::string_view key, JSONValue value);
    // On an object: removes every member with the key. Nothing happens on other kinds.
    void remove(std::string_view key);

    // The payload of the matching kind; null for every other kind.
    const Object* objectMembers() const;
    const Array* arrayValue() const;
    const std::string* stringValue() const;
    const std::string* numberText() const;
    const bool* boolValue() const;

    // Same kind and equal payloads; object members compare position by position, so order counts;
    // texts compare by canonical equivalence; numbers by their texts (1.0 is not 1).
    friend bool operator==(const JSONValue& a, const JSONValue& b);

private:
    struct NumberText {
        std::string text;
    };
    using Storage = std::variant<std::monostate, bool, NumberText, std::string, Array, Object>;

    explicit JSONValue(Storage storage);
    Object* mutableObject();

    Storage storage_;
};

struct JSONMember {
    std::string key;
    JSONValue value;

    friend bool operator==(const JSONMember& a, const JSONMember& b);
};

} // namespace lumivale
