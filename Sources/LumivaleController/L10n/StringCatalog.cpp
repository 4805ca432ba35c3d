#include "LumivaleController/L10n/StringCatalog.h"

#include "LumivaleCore/BackslashEscapes.h"
#include "Platform/UnicodeText/UnicodeText.h"

#include <set>

namespace lumivale {

StringCatalogError::StringCatalogError(std::size_t line, std::string message)
    : line_(line), description_("line " + std::to_string(line) + ": " + std::move(message)) {}

namespace {

struct PendingEntry {
    std::size_t line = 0; // where the entry's first keyword stands
    bool fuzzy = false;
    std::optional<std::string> context;
    std::optional<std::string> id;
    std::optional<std::string> pluralId;
    std::optional<std::string> text; // msgstr, or msgstr[0] of a plural entry
    bool hasText = false;            // some msgstr was given
    std::string* continuation = nullptr;
    std::string ignoredPlural; // msgstr[1] and later: read for their syntax, not kept

    bool empty() const { return !id && !context && !fuzzy; }
};

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && (isBlank(text.back()) || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One C string literal that makes up the whole of `text`.
std::string stringLiteral(std::string_view text, std::size_t line) {
    if (text.size() < 2 || text.front() != '"') throw StringCatalogError(line, "expected a quoted string");
    std::string out;
    std::size_t i = 1;
    for (;;) {
        if (i >= text.size()) throw StringCatalogError(line, "unterminated string");
        const char c = text[i++];
        if (c == '"') break;
        if (c != '\\') {
            out += c;
            continue;
        }
        if (i >= text.size()) throw StringCatalogError(line, "unterminated string");
        const char e = text[i++];
        if (const auto character = escapedCharacter(e, cStringEscapes)) {
            out += *character;
            continue;
        }
        if (e == 'x') {
            int value = 0;
            int digits = 0;
            while (i < text.size() && digits < 2 && hexDigit(text[i]) >= 0)
                value = value * 16 + hexDigit(text[i++]), ++digits;
            if (digits == 0) throw StringCatalogError(line, "\\x without hex digits");
            out += static_cast<char>(value);
        } else if (e >= '0' && e <= '7') {
            int value = e - '0';
            for (int digits = 1; digits < 3 && i < text.size() && text[i] >= '0' && text[i] <= '7'; ++digits)
                value = value * 8 + (text[i++] - '0');
            if (value > 0xFF) throw StringCatalogError(line, "octal escape out of range");
            out += static_cast<char>(value);
        } else {
            throw StringCatalogError(line, std::string("unknown escape \\") + e);
        }
    }
    if (!trimmed(text.substr(i)).empty()) throw StringCatalogError(line, "text after the closing quote");
    return out;
}

std::string headerField(std::string_view header, std::string_view name) {
    std::size_t start = 0;
    while (start < header.size()) {
        auto end = header.find('\n', start);
        if (end == std::string_view::npos) end = header.size();
        const auto line = header.substr(start, end - start);
        if (line.size() > name.size() && line.substr(0, name.size()) == name && line[name.size()] == ':')
            return std::string(trimmed(line.substr(name.size() + 1)));
        start = end + 1;
    }
    return {};
}

} // namespace

StringCatalog StringCatalog::parse(std::string_view poText) {
    StringCatalog catalog;
    std::set<std::string, std::less<>> seenKeys; // translated or not
    bool seenHeader = false;
    PendingEntry entry;

    const auto finish = [&] {
        if (entry.empty()) return;
        if (!entry.id) throw StringCatalogError(entry.line, "entry without msgid");
        if (!entry.hasText) throw StringCatalogError(entry.line, "msgid without msgstr");
        const std::string text = entry.text.value_or("");
        if (!unicode::isValidUTF8(*entry.id) || !unicode::isValidUTF8(text) ||
            (entry.context && !unicode::isValidUTF8(*entry.context)))
            throw StringCatalogError(entry.line, "text is not UTF-8");
        if (entry.id->empty() && !entry.context) {
            if (seenHeader) throw StringCatalogError(entry.line, "second header entry");
            seenHeader = true;
            catalog.language_ = headerField(text, "Language");
        } else {
            std::string key = entry.context ? *entry.context + '\x04' + *entry.id : *entry.id;
            if (!seenKeys.insert(key).second) throw StringCatalogError(entry.line, "duplicate msgid \"" + key + "\"");
            if (!entry.fuzzy && !text.empty()) {
                catalog.index_.emplace(key, catalog.entries_.size());
                catalog.entries_.push_back({std::move(key), text});
            }
        }
        entry = PendingEntry{};
    };

    std::size_t lineNumber = 0;
    std::size_t start = 0;
    while (start <= poText.size()) {
        auto end = poText.find('\n', start);
        if (end == std::string_view::npos) end = poText.size();
        const auto line = trimmed(poText.substr(start, end - start));
        start = end + 1;
        ++lineNumber;

        if (line.empty()) {
            if (entry.hasText) finish();
            continue;
        }
        if (line.front() == '#') {
            if (line.substr(0, 2) == "#~") continue; // obsolete entry
            if (entry.hasText) finish();
            if (line.substr(0, 2) == "#,") {
                auto flags = line.substr(2);
                while (!flags.empty()) {
                    auto comma = flags.find(',');
                    const auto flag = trimmed(flags.substr(0, comma));
                    if (flag == "fuzzy") entry.fuzzy = true;
                    if (comma == std::string_view::npos) break;
                    flags.remove_prefix(comma + 1);
                }
            }
            continue;
        }
        if (line.front() == '"') {
            if (!entry.continuation) throw StringCatalogError(lineNumber, "string without a keyword");
            *entry.continuation += stringLiteral(line, lineNumber);
            continue;
        }

        std::size_t wordEnd = 0;
        while (wordEnd < line.size() && !isBlank(line[wordEnd])) ++wordEnd;
        const auto keyword = line.substr(0, wordEnd);
        auto value = stringLiteral(trimmed(line.substr(wordEnd)), lineNumber);

        if (keyword == "msgctxt" || keyword == "msgid") {
            if (entry.hasText) finish();
            if (entry.id) throw StringCatalogError(lineNumber, "msgid without msgstr");
            if (keyword == "msgctxt" && entry.context) throw StringCatalogError(lineNumber, "second msgctxt");
            if (!entry.context && !entry.id) entry.line = lineNumber;
            auto& target = keyword == "msgctxt" ? entry.context : entry.id;
            target = std::move(value);
            entry.continuation = &*target;
        } else if (keyword == "msgid_plural") {
            if (!entry.id || entry.pluralId || entry.hasText)
                throw StringCatalogError(lineNumber, "misplaced msgid_plural");
            entry.pluralId = std::move(value);
            entry.continuation = &*entry.pluralId;
        } else if (keyword == "msgstr") {
            if (!entry.id || entry.pluralId || entry.hasText) throw StringCatalogError(lineNumber, "misplaced msgstr");
            entry.text = std::move(value);
            entry.hasText = true;
            entry.continuation = &*entry.text;
        } else if (keyword.substr(0, 7) == "msgstr[" && keyword.back() == ']') {
            if (!entry.id || !entry.pluralId) throw StringCatalogError(lineNumber, "misplaced " + std::string(keyword));
            if (keyword == "msgstr[0]") {
                if (entry.text) throw StringCatalogError(lineNumber, "second msgstr[0]");
                entry.text = std::move(value);
                entry.continuation = &*entry.text;
            } else {
                entry.ignoredPlural = std::move(value);
                entry.continuation = &entry.ignoredPlural;
            }
            entry.hasText = true;
        } else {
            throw StringCatalogError(lineNumber, "unknown keyword \"" + std::string(keyword) + "\"");
        }
    }
    finish();
    return catalog;
}

std::optional<std::string_view> StringCatalog::find(std::string_view key) const {
    const auto found = index_.find(key);
    if (found == index_.end()) return std::nullopt;
    return entries_[found->second].text;
}

} // namespace lumivale
