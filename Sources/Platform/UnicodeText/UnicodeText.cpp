#include "Platform/UnicodeText/UnicodeText.h"

#include "Platform/SystemError/ErrnoText.h"

#include <dlfcn.h>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>
#include <unicode/uvernum.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace lumivale::unicode {

namespace {

// ICU is loaded on the first text that needs it, not when the program starts: the command-line
// tool and the helper mostly see ASCII, which every function here handles without ICU, and loading
// ICU's libraries costs more than their whole run. Its C functions carry the version in their
// names (u_charType is u_charType_72), which these macros spell.
#define LUMIVALE_ICU_TEXT(name) #name
#define LUMIVALE_ICU_NAME(name) LUMIVALE_ICU_TEXT(name)

struct ICU {
    decltype(&::u_charType) charType;
    decltype(&::u_errorName) errorName;
    decltype(&::utext_openUTF8) openUTF8Text;
    decltype(&::utext_close) closeText;
    decltype(&::ubrk_open) openBreaks;
    decltype(&::ubrk_setUText) setBreaksText;
    decltype(&::ubrk_first) firstBreak;
    decltype(&::ubrk_next) nextBreak;
    decltype(&::ubrk_close) closeBreaks;
    decltype(&::u_strFromUTF8WithSub) fromUTF8;
    decltype(&::u_strToUTF8WithSub) toUTF8;
    decltype(&::u_strToLower) toLower;
    decltype(&::unorm2_getNFDInstance) nfdInstance;
    decltype(&::unorm2_normalize) normalize;
};

ICU loadICU() {
    // The library stays loaded for the life of the process (also when the program links it anyway,
    // which makes this only a look-up).
    void* library = ::dlopen("libicuuc.so." LUMIVALE_ICU_NAME(U_ICU_VERSION_MAJOR_NUM), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) throw std::runtime_error(std::string("ICU cannot be loaded: ") + ::dlerror());
    ICU icu{};
    const auto resolve = [library](auto& function, const char* name) {
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(::dlsym(library, name));
        if (function == nullptr) throw std::runtime_error(std::string("ICU lacks ") + name);
    };
    resolve(icu.charType, LUMIVALE_ICU_NAME(u_charType));
    resolve(icu.errorName, LUMIVALE_ICU_NAME(u_errorName));
    resolve(icu.openUTF8Text, LUMIVALE_ICU_NAME(utext_openUTF8));
    resolve(icu.closeText, LUMIVALE_ICU_NAME(utext_close));
    resolve(icu.openBreaks, LUMIVALE_ICU_NAME(ubrk_open));
    resolve(icu.setBreaksText, LUMIVALE_ICU_NAME(ubrk_setUText));
    resolve(icu.firstBreak, LUMIVALE_ICU_NAME(ubrk_first));
    resolve(icu.nextBreak, LUMIVALE_ICU_NAME(ubrk_next));
    resolve(icu.closeBreaks, LUMIVALE_ICU_NAME(ubrk_close));
    resolve(icu.fromUTF8, LUMIVALE_ICU_NAME(u_strFromUTF8WithSub));
    resolve(icu.toUTF8, LUMIVALE_ICU_NAME(u_strToUTF8WithSub));
    resolve(icu.toLower, LUMIVALE_ICU_NAME(u_strToLower));
    resolve(icu.nfdInstance, LUMIVALE_ICU_NAME(unorm2_getNFDInstance));
    resolve(icu.normalize, LUMIVALE_ICU_NAME(unorm2_normalize));
    return icu;
}

// Loaded once; a failure is a broken installation, reported to every caller that needs ICU.
const ICU& icu() {
    static const ICU loaded = loadICU();
    return loaded;
}

[[noreturn]] void icuFailure(const char* what, UErrorCode status) {
    throw std::runtime_error(failedTo("use", std::string("ICU's ") + what, icu().errorName(status)));
}

// Runs an ICU function that fills a buffer of `Unit`s: once to learn the length, once to fill.
template <class Unit, class Fill> std::basic_string<Unit> filled(const char* what, Fill fill) {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = fill(nullptr, 0, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) icuFailure(what, status);
    std::basic_string<Unit> result(static_cast<std::size_t>(length), Unit{});
    status = U_ZERO_ERROR;
    fill(result.data(), length, &status);
    if (U_FAILURE(status)) icuFailure(what, status);
    return result;
}

// UTF-8 to UTF-16, ill-formed sequences as U+FFFD.
std::u16string fromUTF8(std::string_view text) {
    return filled<char16_t>("conversion", [&](char16_t* out, int32_t capacity, UErrorCode* status) {
        int32_t length = 0;
        icu().fromUTF8(out, capacity, &length, text.data(), static_cast<int32_t>(text.size()), 0xFFFD, nullptr, status);
        return length;
    });
}

// UTF-16 to UTF-8, unpaired surrogates as U+FFFD.
std::string toUTF8(const std::u16string& text) {
    return filled<char>("conversion", [&](char* out, int32_t capacity, UErrorCode* status) {
        int32_t length = 0;
        icu().toUTF8(out, capacity, &length, text.data(), static_cast<int32_t>(text.size()), 0xFFFD, nullptr, status);
        return length;
    });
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
    // Not a scalar (a surrogate, or beyond U+10FFFF): the replacement character.
    if ((scalar >= 0xD800 && scalar <= 0xDFFF) || scalar > 0x10FFFF) scalar = U'\uFFFD';
    uint8_t bytes[U8_MAX_LENGTH];
    int32_t length = 0;
    U8_APPEND_UNSAFE(bytes, length, scalar); // the macro takes the code point as uint32_t
    return std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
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
    const ICU& library = icu();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UText, decltype(library.closeText)> utext(
        library.openUTF8Text(nullptr, text.data(), static_cast<int64_t>(text.size()), &status), library.closeText);
    if (U_FAILURE(status)) icuFailure("text", status);
    std::unique_ptr<UBreakIterator, decltype(library.closeBreaks)> breaks(
        library.openBreaks(UBRK_CHARACTER, "", nullptr, 0, &status), library.closeBreaks);
    if (U_FAILURE(status)) icuFailure("character breaks", status);
    library.setBreaksText(breaks.get(), utext.get(), &status);
    if (U_FAILURE(status)) icuFailure("character breaks", status);
    // With UTF-8 text the break positions are byte offsets.
    int32_t start = library.firstBreak(breaks.get());
    for (int32_t end = library.nextBreak(breaks.get()); end != UBRK_DONE;
         start = end, end = library.nextBreak(breaks.get()))
        result.push_back(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
    return result;
}

std::size_t characterCount(std::string_view text) { return characters(text).size(); }

std::string lowercased(std::string_view text) {
    // ASCII lowercases byte by byte; that spares the conversions for the common names and identifiers.
    if (isASCII(text)) return asciiLowercased(text);
    const std::u16string source = fromUTF8(text);
    // The root locale: "" (no language-specific rules).
    return toUTF8(filled<char16_t>("lower-casing", [&](char16_t* out, int32_t capacity, UErrorCode* status) {
        return icu().toLower(out, capacity, source.data(), static_cast<int32_t>(source.size()), "", status);
    }));
}

std::string canonicalKey(std::string_view text) {
    if (isASCII(text)) return std::string(text); // its own decomposition
    if (!isValidUTF8(text)) return std::string(text);
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* nfd = icu().nfdInstance(&status);
    if (U_FAILURE(status)) icuFailure("normalizer", status);
    const std::u16string source = fromUTF8(text);
    return toUTF8(filled<char16_t>("normalization", [&](char16_t* out, int32_t capacity, UErrorCode* fillStatus) {
        return icu().normalize(nfd, source.data(), static_cast<int32_t>(source.size()), out, capacity, fillStatus);
    }));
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
    // ASCII needs no category: a tab or a space is the only horizontal whitespace there.
    const auto asciiHorizontal = [](char c) { return c == '\t' || c == ' '; };
    if (isASCII(text)) {
        const auto start = std::find_if_not(text.begin(), text.end(), asciiHorizontal);
        const auto end = std::find_if_not(text.rbegin(), std::make_reverse_iterator(start), asciiHorizontal).base();
        return std::string(start, end);
    }
    const auto horizontal = [](UChar32 scalar) {
        return scalar == U'\t' || icu().charType(scalar) == U_SPACE_SEPARATOR;
    };
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    // Forward only: the first kept scalar's start and the last kept scalar's end.
    int32_t start = -1, end = 0;
    for (int32_t offset = 0; offset < length;) {
        const int32_t begin = offset;
        UChar32 scalar;
        U8_NEXT(bytes, offset, length, scalar);
        if (horizontal(scalar)) continue;
        if (start < 0) start = begin;
        end = offset;
    }
    if (start < 0) return {};
    return std::string(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
}

bool isControl(char32_t scalar) { return icu().charType(static_cast<UChar32>(scalar)) == U_CONTROL_CHAR; }

bool isLineOrParagraphSeparator(char32_t scalar) {
    const auto type = icu().charType(static_cast<UChar32>(scalar));
    return type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

bool isSpaceSeparator(char32_t scalar) { return icu().charType(static_cast<UChar32>(scalar)) == U_SPACE_SEPARATOR; }

} // namespace lumivale::unicode
