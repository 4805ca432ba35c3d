#include "LumivaleIntegrations/JSONValue.h"

#include "LumivaleCore/BackslashEscapes.h"
#include "Platform/UnicodeText/UnicodeText.h"

#include <cstring>

namespace lumivale {

// --- Parser ----------------------------------------------------------------------------------------

namespace {

bool isWhitespace(unsigned char byte) { return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r'; }
bool isDigit(unsigned char byte) { return byte >= '0' && byte <= '9'; }

int hexDigit(unsigned char byte) {
    if (byte >= '0' && byte <= '9') return byte - '0';
    if (byte >= 'a' && byte <= 'f') return byte - 'a' + 10;
    if (byte >= 'A' && byte <= 'F') return byte - 'A' + 10;
    return -1;
}

void appendUTF8(std::string& out, std::uint32_t scalar) {
    if (scalar < 0x80) {
        out += static_cast<char>(scalar);
    } else if (scalar < 0x800) {
        out += static_cast<char>(0xC0 | (scalar >> 6));
        out += static_cast<char>(0x80 | (scalar & 0x3F));
    } else if (scalar < 0x10000) {
        out += static_cast<char>(0xE0 | (scalar >> 12));
        out += static_cast<char>(0x80 | ((scalar >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (scalar & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (scalar >> 18));
        out += static_cast<char>(0x80 | ((scalar >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((scalar >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (scalar & 0x3F));
    }
}

class Parser {
public:
    Parser(const unsigned char* bytes, std::size_t length) : bytes_(bytes), length_(length) {}

    JSONValue document() {
        skipWhitespace();
        JSONValue result = value(0);
        skipWhitespace();
        if (pos_ != length_) fail(pos_, "trailing characters");
        return result;
    }

private:
    [[noreturn]] static void fail(std::size_t offset, std::string message) {
        throw JSONValue::ParseError(static_cast<std::int64_t>(offset), std::move(message));
    }

    bool atEnd() const { return pos_ >= length_; }

    void skipWhitespace() {
        while (pos_ < length_ && isWhitespace(bytes_[pos_])) ++pos_;
    }

    JSONValue value(int depth) {
        if (depth > JSONValue::maximumDepth) fail(pos_, "nesting too deep");
        if (atEnd()) fail(length_, "unexpected end");
        switch (bytes_[pos_]) {
        case '"':
            return JSONValue::string(string());
        case '[':
            return array(depth);
        case '{':
            return object(depth);
        case 't':
            literal("true");
            return JSONValue::boolean(true);
        case 'f':
            literal("false");
            return JSONValue::boolean(false);
        case 'n':
            literal("null");
            return JSONValue::null();
        default:
            if (bytes_[pos_] == '-' || isDigit(bytes_[pos_])) return number();
            fail(pos_, "unexpected character");
        }
    }

    JSONValue object(int depth) {
        ++pos_; // '{'
        skipWhitespace();
        JSONValue::Object members;
        if (!atEnd() && bytes_[pos_] == '}') {
            ++pos_;
            return JSONValue::object(std::move(members));
        }
        while (true) {
            skipWhitespace();
            if (atEnd() || bytes_[pos_] != '"') fail(atEnd() ? length_ : pos_, "expected key");
            std::string key = string();
            skipWhitespace();
            if (atEnd() || bytes_[pos_] != ':') fail(atEnd() ? length_ : pos_, "expected ':'");
            ++pos_;
            skipWhitespace();
            members.push_back(JSONMember{std::move(key), value(depth + 1)});
            skipWhitespace();
            if (atEnd()) fail(length_, "unexpected end");
            if (bytes_[pos_] == ',') {
                ++pos_;
                continue;
            }
            if (bytes_[pos_] != '}') fail(pos_, "expected '}'");
            ++pos_;
            return JSONValue::object(std::move(members));
        }
    }

    JSONValue array(int depth) {
        ++pos_; // '['
        skipWhitespace();
        JSONValue::Array elements;
        if (!atEnd() && bytes_[pos_] == ']') {
            ++pos_;
            return JSONValue::array(std::move(elements));
        }
        while (true) {
            skipWhitespace();
            elements.push_back(value(depth + 1));
            skipWhitespace();
            if (atEnd()) fail(length_, "unexpected end");
            if (bytes_[pos_] == ',') {
                ++pos_;
                continue;
            }
            if (bytes_[pos_] != ']') fail(pos_, "expected ']'");
            ++pos_;
            return JSONValue::array(std::move(elements));
        }
    }

    void literal(std::string_view text) {
        if (length_ - pos_ < text.size() || std::memcmp(bytes_ + pos_, text.data(), text.size()) != 0)
            fail(pos_, "expected " + std::string(text));
        pos_ += text.size();
    }

    void digits() {
        if (atEnd() || !isDigit(bytes_[pos_])) fail(pos_, "bad number");
        while (pos_ < length_ && isDigit(bytes_[pos_])) ++pos_;
    }

    JSONValue number() {
        const std::size_t start = pos_;
        if (bytes_[pos_] == '-') ++pos_;
        digits();
        if (!atEnd() && bytes_[pos_] == '.') {
            ++pos_;
            digits();
        }
        if (!atEnd() && (bytes_[pos_] == 'e' || bytes_[pos_] == 'E')) {
            ++pos_;
            if (!atEnd() && (bytes_[pos_] == '+' || bytes_[pos_] == '-')) ++pos_;
            digits();
        }
        return JSONValue::number(std::string(reinterpret_cast<const char*>(bytes_ + start), pos_ - start));
    }

    // Four hexadecimal digits at pos_ (the position right after "\u"); -1 when they are not there.
    int codeUnitAt(std::size_t at) const {
        if (length_ - at < 4) return -1;
        int unit = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            const int digit = hexDigit(bytes_[at + i]);
            if (digit < 0) return -1;
            unit = unit * 16 + digit;
        }
        return unit;
    }

    // pos_ is at the backslash of a "\u" escape; on return it is just after the escape (or pair).
    void unicodeEscape(std::string& out) {
        const int unit = codeUnitAt(pos_ + 2);
        if (unit < 0) fail(pos_ + 2, "bad \\u escape");
        pos_ += 6;
        if (unit >= 0xDC00 && unit <= 0xDFFF) fail(pos_, "lone low surrogate");
        if (unit < 0xD800 || unit > 0xDBFF) {
            appendUTF8(out, static_cast<std::uint32_t>(unit));
            return;
        }
        if (length_ - pos_ < 6 || bytes_[pos_] != '\\' || bytes_[pos_ + 1] != 'u') fail(pos_, "lone high surrogate");
        const int low = codeUnitAt(pos_ + 2);
        if (low < 0) fail(pos_ + 2, "bad \\u escape");
        pos_ += 6;
        if (low < 0xDC00 || low > 0xDFFF) fail(pos_, "high surrogate not followed by low surrogate");
        appendUTF8(out, 0x10000 + ((static_cast<std::uint32_t>(unit) - 0xD800) << 10) +
                            (static_cast<std::uint32_t>(low) - 0xDC00));
    }

    // pos_ is at the opening quotation mark.
    std::string string() {
        ++pos_;
        std::string out;
        bool rawNonASCII = false;
        while (true) {
            // Copy the longest run of bytes that need no attention in one go.
            const std::size_t runStart = pos_;
            while (pos_ < length_) {
                const unsigned char byte = bytes_[pos_];
                if (byte == '"' || byte == '\\' || byte < 0x20) break;
                rawNonASCII |= byte >= 0x80;
                ++pos_;
            }
            out.append(reinterpret_cast<const char*>(bytes_ + runStart), pos_ - runStart);
            if (atEnd()) fail(length_, "unterminated string");
            const unsigned char byte = bytes_[pos_];
            if (byte == '"') {
                ++pos_;
                // Escapes always add whole scalars; only raw bytes can be ill-formed.
                if (rawNonASCII && !unicode::isValidUTF8(out)) fail(pos_, "invalid UTF-8 in string");
                return out;
            }
            if (byte < 0x20) fail(pos_ + 1, "control character in string");
            // A backslash.
            if (pos_ + 1 >= length_) fail(length_, "unterminated escape");
            const char letter = static_cast<char>(bytes_[pos_ + 1]);
            if (letter == 'u') {
                unicodeEscape(out);
                continue;
            }
            const auto character = escapedCharacter(letter, jsonEscapes);
            if (!character) fail(pos_ + 2, "bad escape");
            out += *character;
            pos_ += 2;
        }
    }

    const unsigned char* bytes_;
    std::size_t length_;
    std::size_t pos_ = 0;
};

// --- Writer ----------------------------------------------------------------------------------------

void writeString(std::string& out, const std::string& text) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t length = text.size();
    std::size_t pos = 0;
    while (pos < length) {
        const std::size_t runStart = pos;
        while (pos < length && bytes[pos] >= 0x20 && bytes[pos] < 0x80 && bytes[pos] != '"' && bytes[pos] != '\\')
            ++pos;
        out.append(text, runStart, pos - runStart);
        if (pos == length) break;
        const unsigned char byte = bytes[pos];
        if (byte >= 0x80) {
            // Copy one scalar; an ill-formed sequence becomes U+FFFD so that the output stays UTF-8.
            const std::size_t start = pos;
            const std::size_t width = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
            if (width > 1 && length - start >= width &&
                unicode::isValidUTF8(std::string_view(text).substr(start, width))) {
                out.append(text, start, width);
                pos += width;
            } else {
                out += "\xEF\xBF\xBD";
                ++pos;
                // Skip the continuation bytes of the ill-formed sequence so that it gives one U+FFFD.
                while (pos < length && pos - start < width && (bytes[pos] & 0xC0) == 0x80) ++pos;
            }
            continue;
        }
        if (const auto letter = escapeLetter(static_cast<char>(byte), jsonEscapes)) {
            out += {'\\', *letter};
        } else {
            out += "\\u00";
            out += hex[byte >> 4];
            out += hex[byte & 0xF];
        }
        ++pos;
    }
    out += '"';
}

} // namespace

// --- JSONValue -------------------------------------------------------------------------------------

JSONValue::ParseError::ParseError(std::int64_t offset, std::string message)
    : offset_(offset), message_(std::move(message)),
      description_("invalid JSON at byte " + std::to_string(offset_) + ": " + message_) {}

JSONValue::JSONValue() = default;
JSONValue::JSONValue(Storage storage) : storage_(std::move(storage)) {}

JSONValue JSONValue::object() { return JSONValue(Storage(Object())); }
JSONValue JSONValue::array() { return JSONValue(Storage(Array())); }
JSONValue JSONValue::object(Object members) { return JSONValue(Storage(std::move(members))); }
JSONValue JSONValue::array(Array elements) { return JSONValue(Storage(std::move(elements))); }
JSONValue JSONValue::string(std::string text) { return JSONValue(Storage(std::move(text))); }
JSONValue JSONValue::number(std::string text) { return JSONValue(Storage(NumberText{std::move(text)})); }
JSONValue JSONValue::boolean(bool value) { return JSONValue(Storage(value)); }
JSONValue JSONValue::null() { return JSONValue(); }

JSONValue JSONValue::parse(std::string_view text) {
    return Parser(reinterpret_cast<const unsigned char*>(text.data()), text.size()).document();
}

JSONValue JSONValue::parse(std::span<const std::uint8_t> bytes) {
    return Parser(bytes.data(), bytes.size()).document();
}

JSONValue::Kind JSONValue::kind() const {
    switch (storage_.index()) {
    case 0:
        return Kind::null;
    case 1:
        return Kind::boolean;
    case 2:
        return Kind::number;
    case 3:
        return Kind::string;
    case 4:
        return Kind::array;
    default:
        return Kind::object;
    }
}

const JSONValue::Object* JSONValue::objectMembers() const { return std::get_if<Object>(&storage_); }
JSONValue::Object* JSONValue::mutableObject() { return std::get_if<Object>(&storage_); }
const JSONValue::Array* JSONValue::arrayValue() const { return std::get_if<Array>(&storage_); }
const std::string* JSONValue::stringValue() const { return std::get_if<std::string>(&storage_); }
const bool* JSONValue::boolValue() const { return std::get_if<bool>(&storage_); }

const std::string* JSONValue::numberText() const {
    const auto* number = std::get_if<NumberText>(&storage_);
    return number ? &number->text : nullptr;
}

const JSONValue* JSONValue::find(std::string_view key) const {
    const Object* members = objectMembers();
    if (!members) return nullptr;
    for (auto it = members->rbegin(); it != members->rend(); ++it)
        if (unicode::canonicallyEquivalent(it->key, key)) return &it->value;
    return nullptr;
}

void JSONValue::set(std::string_view key, JSONValue value) {
    Object* members = mutableObject();
    if (!members) return;
    for (auto it = members->rbegin(); it != members->rend(); ++it) {
        if (unicode::canonicallyEquivalent(it->key, key)) {
            it->value = std::move(value);
            return;
        }
    }
    members->push_back(JSONMember{std::string(key), std::move(value)});
}

void JSONValue::remove(std::string_view key) {
    Object* members = mutableObject();
    if (!members) return;
    std::erase_if(*members, [&](const JSONMember& member) { return unicode::canonicallyEquivalent(member.key, key); });
}

bool operator==(const JSONValue& a, const JSONValue& b) {
    if (a.storage_.index() != b.storage_.index()) return false;
    switch (a.kind()) {
    case JSONValue::Kind::null:
        return true;
    case JSONValue::Kind::boolean:
        return *a.boolValue() == *b.boolValue();
    case JSONValue::Kind::number:
        return unicode::canonicallyEquivalent(*a.numberText(), *b.numberText());
    case JSONValue::Kind::string:
        return unicode::canonicallyEquivalent(*a.stringValue(), *b.stringValue());
    case JSONValue::Kind::array:
        return *a.arrayValue() == *b.arrayValue();
    case JSONValue::Kind::object:
        return *a.objectMembers() == *b.objectMembers();
    }
    return false;
}

bool operator==(const JSONMember& a, const JSONMember& b) {
    return unicode::canonicallyEquivalent(a.key, b.key) && a.value == b.value;
}

namespace {

void write(std::string& out, const JSONValue& value, std::size_t level) {
    switch (value.kind()) {
    case JSONValue::Kind::null:
        out += "null";
        return;
    case JSONValue::Kind::boolean:
        out += *value.boolValue() ? "true" : "false";
        return;
    case JSONValue::Kind::number:
        out += *value.numberText();
        return;
    case JSONValue::Kind::string:
        writeString(out, *value.stringValue());
        return;
    case JSONValue::Kind::array: {
        const auto& elements = *value.arrayValue();
        if (elements.empty()) {
            out += "[]";
            return;
        }
        out += "[\n";
        for (std::size_t i = 0; i < elements.size(); ++i) {
            if (i > 0) out += ",\n";
            out.append(2 * (level + 1), ' ');
            write(out, elements[i], level + 1);
        }
        out += '\n';
        out.append(2 * level, ' ');
        out += ']';
        return;
    }
    case JSONValue::Kind::object: {
        const auto& members = *value.objectMembers();
        if (members.empty()) {
            out += "{}";
            return;
        }
        out += "{\n";
        for (std::size_t i = 0; i < members.size(); ++i) {
            if (i > 0) out += ",\n";
            out.append(2 * (level + 1), ' ');
            writeString(out, members[i].key);
            out += ": ";
            write(out, members[i].value, level + 1);
        }
        out += '\n';
        out.append(2 * level, ' ');
        out += '}';
        return;
    }
    }
}

} // namespace

std::string JSONValue::prettyPrinted() const {
    std::string out;
    write(out, *this, 0);
    out += '\n';
    return out;
}

} // namespace lumivale
