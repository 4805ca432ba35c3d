#include "Platform/UnicodeText/UnicodeText.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace lumivale::unicode {

namespace {

icu::UnicodeString fromUTF8(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string toUTF8(const icu::UnicodeString& text) {
    std::string result;
    text.toUTF8String(result);
    return result;
}

// ICU's character break rules need its data; a failure to load them is a broken installation.
[[noreturn]] void icuFailure(const char* what, UErrorCode status) {
    throw std::runtime_error(std::string("ICU ") + what + " failed: " + u_errorName(status));
}

bool isASCII(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string asciiLowercased(std::string_view text) {
    std::string result(text);
    for (char& c : result)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return result;
}

} // namespace

bool isValidUTF8(std::string_view text) {
    int32_t offset = 0;
    const auto length = static_cast<int32_t>(text.size());
    while (offset < length) {
        UChar32 scalar;
        U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), offset, length, scalar);
        if (scalar < 0) return false;
    }
    return true;
}

std::vector<char32_t> scalars(std::string_view text) {
    std::vector<char32_t> result;
    int32_t offset = 0;
    const auto length = static_cast<int32_t>(text.size());
    while (offset < length) {
        UChar32 scalar;
        U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), offset, length, scalar);
        result.push_back(scalar < 0 ? U'\uFFFD' : static_cast<char32_t>(scalar));
    }
    return result;
}

std::string utf8(char32_t scalar) {
    std::string result;
    icu::UnicodeString(static_cast<UChar32>(scalar)).toUTF8String(result);
    return result;
}

std::vector<std::string_view> characters(std::string_view text) {
    std::vector<std::string_view> result;
    if (text.empty()) return result;
    // ASCII without a carriage return breaks after every byte; it is by far the common case, and
    // creating a break iterator costs microseconds.
    if (std::all_of(text.begin(), text.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80 && c != '\r'; })) {
        result.reserve(text.size());
        for (std::size_t i = 0; i < text.size(); ++i) result.push_back(text.substr(i, 1));
        return result;
    }
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UText, decltype(&utext_close)> utext(
        utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status), &utext_close);
    if (U_FAILURE(status)) icuFailure("text", status);
    std::unique_ptr<icu::BreakIterator> breaks(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) icuFailure("character breaks", status);
    breaks->setText(utext.get(), status);
    if (U_FAILURE(status)) icuFailure("character breaks", status);
    // With UTF-8 text the break positions are byte offsets.
    int32_t start = breaks->first();
    for (int32_t end = breaks->next(); end != icu::BreakIterator::DONE; start = end, end = breaks->next())
        result.push_back(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
    return result;
}

std::size_t characterCount(std::string_view text) { return characters(text).size(); }

std::string lowercased(std::string_view text) {
    // ASCII lowercases byte by byte; that spares the conversions for the common names and identifiers.
    if (isASCII(text)) return asciiLowercased(text);
    return toUTF8(fromUTF8(text).toLower(icu::Locale::getRoot()));
}

std::string canonicalKey(std::string_view text) {
    if (isASCII(text)) return std::string(text); // its own decomposition
    if (!isValidUTF8(text)) return std::string(text);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    if (U_FAILURE(status)) icuFailure("normalizer", status);
    const icu::UnicodeString decomposed = nfd->normalize(fromUTF8(text), status);
    if (U_FAILURE(status)) icuFailure("normalization", status);
    return toUTF8(decomposed);
}

bool canonicallyEquivalent(std::string_view a, std::string_view b) {
    if (a == b) return true;
    // Two different ASCII texts are never equivalent; this keeps the common case free of ICU.
    // (A non-ASCII text can be equivalent to an ASCII one, such as the Kelvin sign and "K".)
    if (isASCII(a) && isASCII(b)) return false;
    return canonicalKey(a) == canonicalKey(b);
}

std::string lowercasedKey(std::string_view text) {
    if (isASCII(text)) return asciiLowercased(text);
    if (!isValidUTF8(text)) return std::string(text); // its own key, as for canonicalKey
    return canonicalKey(lowercased(text));
}

std::string trimmingHorizontalWhitespace(std::string_view text) {
    auto horizontal = [](UChar32 scalar) { return scalar == U'\t' || u_charType(scalar) == U_SPACE_SEPARATOR; };
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t start = 0;
    while (start < length) {
        int32_t next = start;
        UChar32 scalar;
        U8_NEXT(bytes, next, length, scalar);
        if (!horizontal(scalar)) break;
        start = next;
    }
    int32_t end = length;
    while (end > start) {
        int32_t previous = end;
        UChar32 scalar;
        U8_PREV(bytes, start, previous, scalar);
        if (!horizontal(scalar)) break;
        end = previous;
    }
    return std::string(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
}

bool isControl(char32_t scalar) { return u_charType(static_cast<UChar32>(scalar)) == U_CONTROL_CHAR; }

bool isLineOrParagraphSeparator(char32_t scalar) {
    const auto type = u_charType(static_cast<UChar32>(scalar));
    return type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

bool isSpaceSeparator(char32_t scalar) { return u_charType(static_cast<UChar32>(scalar)) == U_SPACE_SEPARATOR; }

} // namespace lumivale::unicode
