// One language's texts, read from a gettext catalog (.po): message id = text key, message string = text.
// Entries marked fuzzy and entries with an empty message string count as untranslated, as gettext
// itself treats them.
#pragma once

#include <cstddef>
#include <exception>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumivale {

class StringCatalogError : public std::exception {
public:
    StringCatalogError(std::size_t line, std::string message);
    std::size_t line() const { return line_; }
    const char* what() const noexcept override { return description_.c_str(); }

private:
    std::size_t line_;
    std::string description_;
};

class StringCatalog {
public:
    struct Entry {
        std::string key;
        std::string text;
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    StringCatalog() = default;

    // Throws StringCatalogError with the line of the first fault: a syntax error, a bad escape,
    // text that is not UTF-8, or a key given twice.
    static StringCatalog parse(std::string_view poText);

    // The translated text of a key; nothing for a key that is missing or untranslated.
    std::optional<std::string_view> find(std::string_view key) const;

    // The translated entries, in file order (the header entry left out).
    const std::vector<Entry>& entries() const { return entries_; }
    // The header's "Language:" field; empty when there is none.
    const std::string& language() const { return language_; }

private:
    std::vector<Entry> entries_;
    std::map<std::string, std::size_t, std::less<>> index_;
    std::string language_;
};

} // namespace lumivale
